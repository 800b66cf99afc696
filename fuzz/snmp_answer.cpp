// SNMP answers as the device-dependent library's own manager decodes them: the message head (sequence,
// version, community, PDU, request id) and the body (error status and index, the first binding's value).
#include <cstring>

#include "fuzz_support.h"
#include "snmp_manager.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  tn47fuzz::Initialize();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A copy of exactly the datagram's size, so a read past its end is seen.
  uint8_t* datagram = new uint8_t[size ? size : 1];
  if (size) std::memcpy(datagram, data, size);
  SnmpAnswerHead head;
  if (DecodeSnmpAnswerHead(datagram, size, &head) == ERROR_SUCCESS) {
    tn47fuzz::Check(head.community == nullptr ||
                        (head.community >= datagram && head.community + head.communityLength <= datagram + size),
                    "the community lies inside the datagram");
    tn47fuzz::Check(head.rest >= datagram && head.rest + head.restLength <= datagram + size,
                    "the rest lies inside the datagram");
    SnmpCommunityMatches("tarvek", head.community, head.communityLength);
    SnmpCommunityMatches("", head.community, head.communityLength);
    int32_t status = 0, index = 0;
    AsnAny value;
    std::memset(&value, 0, sizeof value);
    if (DecodeSnmpAnswerBody(head, &status, &index, &value) == ERROR_SUCCESS) {
      SnmpVarBind binding;
      std::memset(&binding, 0, sizeof binding);
      binding.value = value;
      SnmpVarBindFree(&binding);
    }
  }
  delete[] datagram;
  return 0;
}
