#pragma once
// The texts under which notifications, states and algorithms are printed and logged.

#include <cstdint>

namespace solvikar {

const char* AcmNotificationName(uint32_t code);
const char* MsmNotificationName(uint32_t code);
const char* InterfaceStateName(uint32_t state);
const char* BssTypeName(uint32_t type);
const char* RadioStateName(uint32_t state);
const char* AuthAlgorithmName(uint32_t algorithm);
const char* CipherAlgorithmName(uint32_t algorithm);
const char* ConnectionModeName(uint32_t mode);
const char* PhyTypeName(uint32_t type);

}  // namespace solvikar
