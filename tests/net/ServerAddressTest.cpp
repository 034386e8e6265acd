#include "net/ServerAddress.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

// The host field and the port setting, and what they make: for a usable address the
// protocol, the host as known_hosts names it, the server name and the URL; for a refused
// one "refused: " and the reason, in which no part of a user name or password may appear.
struct Row {
    const char* name;
    std::string field;
    std::uint32_t port;
    std::string expected;
};

class ServerAddressTest : public testing::TestWithParam<Row> {};

TEST_P(ServerAddressTest, ParsesTheHostFieldAsItsRowSays) {
    const Row& row = GetParam();
    const ServerAddress address = ServerAddress::parse(row.field, row.port);
    const char* const protocols[] = {"Ftp", "Ftpes", "Ftps", "Sftp", "S3", "Dav", "Davs"};
    const std::string parsed = address.usable()
                                   ? std::string(protocols[static_cast<int>(address.protocol())]) +
                                         " " + address.bareHost() + " " + address.serverName() +
                                         " " + address.baseUrl() + " " + address.region() +
                                         (address.publicRead() ? " public" : "")
                                   : "refused: " + address.refusal();
    EXPECT_THAT(parsed, testing::StartsWith(row.expected));
    EXPECT_THAT(parsed, testing::Not(testing::AnyOf(testing::HasSubstr("Sekr"),
                                                    testing::HasSubstr("webcam"))));
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(FtpHosts, ServerAddressTest, testing::Values(
    Row{"NameIsFtpOnPort21", "cam.example.org", 0,
        "Ftp cam.example.org cam.example.org:21 ftp://cam.example.org:21/"},
    Row{"PortSettingCounts", "ftp://cam.example.org", 2121,
        "Ftp cam.example.org cam.example.org:2121 ftp://cam.example.org:2121/"},
    Row{"FtpesIsExplicitTlsOnPort21", "ftpes://192.0.2.7", 0,
        "Ftpes 192.0.2.7 192.0.2.7:21 ftp://192.0.2.7:21/"},
    Row{"FtpsInCapitalsIsImplicitTlsOnPort990", "FTPS://Cam.Example.org", 0,
        "Ftps Cam.Example.org Cam.Example.org:990 ftps://Cam.Example.org:990/"},
    Row{"SftpIpv6InBracketsFromTheLoginDirectory", "sftp://[::1]", 0,
        "Sftp ::1 [::1]:22 sftp://[::1]:22/~/"},
    Row{"BareIpv6GetsBrackets", "sftp://::ffff:192.0.2.7", 65535,
        "Sftp ::ffff:192.0.2.7 [::ffff:192.0.2.7]:65535 sftp://[::ffff:192.0.2.7]:65535/~/"},
    Row{"InternationalName", "b\xC3\xBC" "cher.example", 0,
        "Ftp b\xC3\xBC" "cher.example b\xC3\xBC" "cher.example:21 ftp://"},
    Row{"UserAndPassword", "ftp://webcam:Sekr1t@cam.example.org", 0,
        "refused: the host field holds a user name or password; type them into the user name"},
    Row{"UserWithoutScheme", "webcam@cam.example.org", 0, "refused: the host field holds a user"},
    Row{"PasswordWithUrlSyntax", "sftp://webcam:Sekr/t#?:1@[::1]", 0, "refused: the host field holds a user"},
    Row{"Query", "127.0.0.1?x=1", 0, "refused: the host field holds a query"},
    Row{"Fragment", "cam.example.org#frag", 0, "refused: the host field holds a fragment"},
    Row{"Path", "ftps://cam.example.org/dir", 0,
        "refused: the host field holds a path; put it in the destination field"},
    Row{"PortInTheHost", "cam.example.org:2121", 0,
        "refused: the host field holds a port; put it in the port field"},
    Row{"PortAfterIpv6", "[::1]:2121", 0, "refused: the host field holds a port"},
    Row{"PortAbove65535", "cam.example.org", 65536 + 21, "refused: the port 65557 is above 65535"},
    Row{"ControlCharacter", "cam.example.org\r\nDELE x", 0, "refused: the host holds a control"},
    Row{"Empty", "", 0, "refused: no host given"},
    Row{"SchemeAlone", "sftp://", 0, "refused: no host given"},
    Row{"UnknownScheme", "http://cam.example.org", 0,
        "refused: unknown scheme; use ftp://, ftpes://, ftps://, sftp://, s3://, dav:// or davs://"},
    Row{"S3RegionOfAnAwsEndpoint", "s3://s3.eu-central-1.amazonaws.com/mycam", 0,
        "S3 s3.eu-central-1.amazonaws.com s3.eu-central-1.amazonaws.com:443 "
        "https://s3.eu-central-1.amazonaws.com:443/mycam/ eu-central-1"},
    Row{"S3OldAwsEndpointName", "s3://s3-eu-west-1.amazonaws.com/mycam/", 0,
        "S3 s3-eu-west-1.amazonaws.com s3-eu-west-1.amazonaws.com:443 "
        "https://s3-eu-west-1.amazonaws.com:443/mycam/ eu-west-1"},
    Row{"S3PortInTheFieldBeatsTheSetting", "s3://127.0.0.1:9000/mycam", 21,
        "S3 127.0.0.1 127.0.0.1:9000 https://127.0.0.1:9000/mycam/ us-east-1"},
    Row{"S3RegionAndPublicNamed", "S3+eu-west-2+Public://[::1]/cam", 0,
        "S3 ::1 [::1]:443 https://[::1]:443/cam/ eu-west-2 public"},
    Row{"S3WithoutBucket", "s3://127.0.0.1", 0, "refused: no bucket given"},
    Row{"S3BucketAndMore", "s3://127.0.0.1/cam/dir", 0, "refused: no bucket given"},
    Row{"S3UnknownWord", "s3+eu_west://127.0.0.1/cam", 0, "refused: unknown word after s3+"},
    Row{"WordsOnlyForS3", "davs+public://127.0.0.1", 0, "refused: unknown scheme"},
    Row{"S3Query", "s3://127.0.0.1/cam?region=eu-west-1", 0, "refused: the host field holds a query"},
    Row{"S3PortNotANumber", "s3://127.0.0.1:x/cam", 0, "refused: the port after the host"},
    Row{"DavsWithBase", "davs://dav.example.org/remote.php/webdav/", 0,
        "Davs dav.example.org dav.example.org:443 https://dav.example.org:443/remote.php/webdav/ "},
    Row{"DavWithoutBase", "dav://192.0.2.7", 8080, "Dav 192.0.2.7 192.0.2.7:8080 http://192.0.2.7:8080/ "},
    Row{"DavBaseWithBlank", "dav://192.0.2.7/my cam", 0, "refused: the path after the host holds"},
    Row{"DavUserAndPassword", "davs://webcam:Sekr1t@dav.example.org/cam", 0,
        "refused: the host field holds a user name"},
    Row{"Blank", "cam example.org", 0, "refused: not a host name"},
    Row{"Percent", "cam%2Eexample.org", 0, "refused: not a host name"},
    Row{"UnclosedBracket", "[::1", 0, "refused: not a host name"},
    Row{"NameInBrackets", "[cam.example.org]", 0, "refused: not a host name"}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

} // namespace
