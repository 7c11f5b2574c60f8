#ifndef QUORVIL_QUORVIL_H
#define QUORVIL_QUORVIL_H
/* The twelve calls of the communication library. Results are 32-bit numbers;
 * 1 means done. The library keeps one link and the selected terminal number. */
#include <stdint.h>

/* Result of a send call that failed because the terminal answered the link's handshake
 * that another host holds its link. Like 0 a failure; the link stays unusable until the
 * next open. */
#define QUORVIL_BUSY 2

#if defined(QUORVIL_BUILD)
#define QUORVIL_API __attribute__((visibility("default")))
#else
#define QUORVIL_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

QUORVIL_API int32_t CommOpenSerial(int32_t port, int32_t baudRate);
QUORVIL_API int32_t CommOpenNetwork(uint32_t ipAddress, uint16_t port, int32_t password);
QUORVIL_API int32_t CommOpenUsb(void);
QUORVIL_API void CommClose(void);
QUORVIL_API void CommSelectMachine(int32_t machineNumber);
QUORVIL_API int32_t CommSendCommand(int32_t command, int32_t param1, int32_t param2);
QUORVIL_API int32_t CommReadReply(uint16_t *status, int32_t *value); /* value may be null */
QUORVIL_API int32_t CommSendData(const void *buffer, int32_t length);
QUORVIL_API int32_t CommReadData(void *buffer, int32_t length);
QUORVIL_API int32_t CommSendDataEx(const void *buffer, int32_t length);
QUORVIL_API int32_t CommReadDataEx(void *buffer, int32_t length);
QUORVIL_API void CommPowerOnAll(void);

/* Not one of the twelve: the system's errno for the last open call that failed (refused,
 * timed out, no route ...), 0 after one that worked or that failed on its arguments alone.
 * For a host's messages only; the open calls' results are unchanged. */
QUORVIL_API int32_t CommOpenError(void);

/* Not of the twelve: the password keys of this process's links, for a host that keeps them
 * between runs under its own protection. An entry is QUORVIL_KEY_ENTRY_SIZE bytes: the
 * terminal's salt (16), a BLAKE2b-256 digest of password and salt keyed by digestKey (32) and
 * the derived password key (32); never a password. digestKey is 32 bytes of the host's own
 * secret. Export writes at most capacity entries, most recently used first, and returns the
 * count; import takes entries until the cache is full and returns the count taken. Both
 * return -1 on bad arguments. */
#define QUORVIL_KEY_ENTRY_SIZE 80
#define QUORVIL_KEY_LIMIT 4096
QUORVIL_API int32_t QuorvilExportKeys(const uint8_t *digestKey, void *buffer, int32_t capacity);
QUORVIL_API int32_t QuorvilImportKeys(const uint8_t *digestKey, const void *buffer, int32_t count);
/* How many password keys this process derived (not found in the cache); for tests and
 * benchmarks. */
QUORVIL_API uint64_t QuorvilKeyDerivations(void);

#ifdef __cplusplus
}
#endif

#endif
