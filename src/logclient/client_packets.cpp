/*
 * Builds the fixed-size bodies of the hello, client information, login and attach requests,
 * placing texts in zero-filled, length-prefixed fields so that no stale bytes are sent.
 */
#include "logclient/client_packets.h"

#include <cstring>

namespace pelorin {

// The field needs max_bytes + 1 bytes, and max_bytes must fit the length byte. With a maximum of
// 15 and a three-byte character at bytes 14 to 16, text[15] is a continuation byte, so the length
// drops to 14.
void PutShortString(uint8_t* field, size_t max_bytes, std::string_view text) {
  size_t length = text.size();
  if (length > max_bytes) {
    length = max_bytes;
    // Never half a character: step back over UTF-8 continuation bytes.
    while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80) {
      --length;
    }
  }
  std::memset(field, 0, max_bytes + 1);
  field[0] = static_cast<uint8_t>(length);
  if (length != 0) {
    std::memcpy(field + 1, text.data(), length);
  }
}

std::array<uint8_t, kHelloSize> PackHello(bool threaded, uint32_t flags) {
  std::array<uint8_t, kHelloSize> body{};
  body[0] = threaded ? 1 : 0;
  body[1] = 0;
  for (int i = 0; i < 4; ++i) {
    // Lowest byte first: flags 0x01020304 go out as 04 03 02 01.
    body[2 + i] = static_cast<uint8_t>(flags >> (8 * i));
  }
  return body;
}

std::array<uint8_t, kClientInfoSize> PackClientInfo(std::string_view computer_name,
                                                    std::string_view app_name) {
  std::array<uint8_t, kClientInfoSize> body{};
  PutShortString(body.data(), kComputerNameChars, computer_name);
  PutShortString(body.data() + kComputerNameChars + 1, kAppNameChars, app_name);
  return body;
}

SecureBuffer PackLogin(std::string_view user, std::string_view credential) {
  SecureBuffer body(kLoginSize);
  PutShortString(body.data(), kLoginUserChars, user);
  // Starts at byte 21, after the user field's length byte and 20 characters; 21 + 89 makes 110.
  PutShortString(body.data() + kLoginUserChars + 1, kLoginCredentialChars, credential);
  return body;
}

std::array<uint8_t, kAttachSize> PackAttachService(std::string_view service) {
  std::array<uint8_t, kAttachSize> body{};
  body[0] = 1;
  PutShortString(body.data() + 1, kServiceNameChars, service);
  return body;
}

}  // namespace pelorin
