// Platform layer: the NetBIOS-style adapter query (netapi32.dll's Netbios), as far as callers use it to learn
// the machine's adapter addresses.
//
// - NCBENUM lists one LANA number per network interface of the machine that has a hardware address (loopback
//   and all-zero addresses left out), numbered 0, 1, ... in the order of the interfaces' names.
// - NCBRESET on a listed LANA answers NRC_GOODRET; on any other NRC_BRIDGE.
// - NCBASTAT on a listed LANA fills an ADAPTER_STATUS (the adapter address first) and no name table; the
//   call name is not examined. A buffer shorter than ADAPTER_STATUS answers NRC_BUFLEN.
// - Every other command, and asynchronous requests (ASYNCH), answer NRC_ILLCMD. The answer is also stored in
//   ncb_retcode and ncb_cmd_cplt.
// Tests replace the machine's interfaces with a fixed list (platform::SetNetbiosAdapters).
#pragma once

#include <cstdint>

#include "platform/errors.h"
#include "platform/types.h"

#define NCBNAMSZ 16
#define MAX_LANA 254

#define NCBRESET 0x32
#define NCBASTAT 0x33
#define NCBENUM 0x37
#define ASYNCH 0x80

#define NRC_GOODRET 0x00
#define NRC_BUFLEN 0x01
#define NRC_ILLCMD 0x03
#define NRC_BRIDGE 0x23

struct NCB {
  UCHAR ncb_command;
  UCHAR ncb_retcode;
  UCHAR ncb_lsn;
  UCHAR ncb_num;
  UCHAR* ncb_buffer;
  WORD ncb_length;
  UCHAR ncb_callname[NCBNAMSZ];
  UCHAR ncb_name[NCBNAMSZ];
  UCHAR ncb_rto;
  UCHAR ncb_sto;
  void(WINAPI* ncb_post)(NCB*);
  UCHAR ncb_lana_num;
  UCHAR ncb_cmd_cplt;
  UCHAR ncb_reserve[18];
  HANDLE ncb_event;
};
using PNCB = NCB*;

struct LANA_ENUM {
  UCHAR length;
  UCHAR lana[MAX_LANA + 1];
};
static_assert(sizeof(LANA_ENUM) == 256);

struct ADAPTER_STATUS {
  UCHAR adapter_address[6];
  UCHAR rev_major;
  UCHAR reserved0;
  UCHAR adapter_type;
  UCHAR rev_minor;
  WORD duration;
  WORD frmr_recv;
  WORD frmr_xmit;
  WORD iframe_recv_err;
  WORD xmit_aborts;
  DWORD xmit_success;
  DWORD recv_success;
  WORD iframe_xmit_err;
  WORD recv_buff_unavail;
  WORD t1_timeouts;
  WORD ti_timeouts;
  DWORD reserved1;
  WORD free_ncbs;
  WORD max_cfg_ncbs;
  WORD max_ncbs;
  WORD xmit_buf_unavail;
  WORD max_dgram_size;
  WORD pending_sess;
  WORD max_cfg_sess;
  WORD max_sess;
  WORD max_sess_pkt_size;
  WORD name_count;
};
static_assert(sizeof(ADAPTER_STATUS) == 60);

PLATFORM_API UCHAR WINAPI Netbios(PNCB ncb);

namespace platform {

struct NetbiosAdapter {
  UCHAR lana;
  UCHAR address[6];
};
// For tests: the adapters Netbios answers from instead of the machine's interfaces (count 0: none at all);
// ClearNetbiosAdapters goes back to the machine's interfaces.
PLATFORM_API void SetNetbiosAdapters(const NetbiosAdapter* adapters, int count);
PLATFORM_API void ClearNetbiosAdapters();

}  // namespace platform
