#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/memory/secure_buffer.h"

namespace pelorin {

// Channels of the remote-call protocol.
inline constexpr uint16_t kChannelPing = 2;        // server to client; answered with 1
inline constexpr uint16_t kChannelHello = 3;       // client to server
inline constexpr uint16_t kChannelClientInfo = 4;  // client to server
inline constexpr uint16_t kChannelLogin = 5;       // client to server
inline constexpr uint16_t kChannelError = 8;       // server to client: [message, code]
inline constexpr uint16_t kChannelCall = 9;        // client to server: [method, arguments, wait]
inline constexpr uint16_t kChannelEvent = 10;      // server to client
inline constexpr uint16_t kChannelAttach = 11;     // client to server

inline constexpr size_t kHelloSize = 6;
inline constexpr size_t kClientInfoSize = 97;
inline constexpr size_t kLoginSize = 110;
inline constexpr size_t kAttachSize = 22;

inline constexpr size_t kComputerNameChars = 15;
inline constexpr size_t kAppNameChars = 80;
inline constexpr size_t kLoginUserChars = 20;
inline constexpr size_t kLoginCredentialChars = 88;
inline constexpr size_t kServiceNameChars = 20;

// A length-prefixed string field of 1 + max_bytes bytes: the length byte, the bytes (cut to the
// maximum, between UTF-8 characters), zeros to the field's end.
void PutShortString(uint8_t* field, size_t max_bytes, std::string_view text);

// Hello: u16 threaded (0 or 1), u32 flags.
std::array<uint8_t, kHelloSize> PackHello(bool threaded, uint32_t flags);
// Client information: computer name (15), application name (80).
std::array<uint8_t, kClientInfoSize> PackClientInfo(std::string_view computer_name,
                                                    std::string_view app_name);
// Login: user name (20), credential (88). In a wiped buffer: the credential stands for a password.
SecureBuffer PackLogin(std::string_view user, std::string_view credential);
// Attach service: u8 1, service name (20).
std::array<uint8_t, kAttachSize> PackAttachService(std::string_view service);

}  // namespace pelorin
