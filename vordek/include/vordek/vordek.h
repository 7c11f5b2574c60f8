#pragma once
// The device control object. Each method is one complete exchange with one terminal
// (or a walk over a list read before); it returns true on success and keeps the reason
// of a failure in the process-wide last error. All instances share that error, the
// record lists and the one open link.
#include "automation/variant.h"
#include "vordek/errors.h"
#include "vordek/vordek_export.h"

#include <QString>

#include <cstdint>
#include <span>

namespace vordek {

struct TerminalTime;

inline constexpr char kProgId[] = "VORDEK.VORDEKCtrl.1";
inline constexpr char kTypeName[] = "VORDEK Control";
inline constexpr char kPropPageProgId[] = "VORDEK.VORDEKPropPage.1";
inline constexpr char kPropPageTypeName[] = "VORDEK Property Page";

// Values of LinkKind; any value but these two opens serial.
inline constexpr int32_t kLinkNetwork = 0;
inline constexpr int32_t kLinkSerial = 1;
inline constexpr int32_t kLinkUsb = 3;

// Records the general log list holds; a Read announcing more is refused.
inline constexpr int32_t kGeneralLogCapacity = 300000;

// The address of an IP text in the process code page: up to four decimal runs, each
// shifted into its byte (24, 16, 8, 0) and added, so an excess spills upwards.
VORDEK_EXPORT uint32_t ParseIPAddress(const QString &text);
uint32_t ParseIPAddressBytes(const QByteArray &ansi);

class VORDEK_EXPORT VORDEK {
public:
    VORDEK() = default;

    // Properties. Writing CommPort or Baudrate selects serial, writing IsUSB (any
    // value) selects USB; every write marks the control modified.
    int32_t CommPort() const { return CommPortValue; }
    void setCommPort(int32_t value);
    bool ReadMark() const { return ReadMarkValue; }
    void setReadMark(bool value);
    int32_t Baudrate() const { return BaudrateValue; }
    void setBaudrate(int32_t value);
    bool IsUSB() const { return IsUSBValue; }
    void setIsUSB(bool value);

    bool isModified() const { return modified; }
    void setModified(bool value) { modified = value; }

    // Connection and errors.
    bool SetIPAddress(const QString &lpszIPAddress, int32_t dwPortNumber, int32_t dwPassWord);
    bool OpenCommPort(int32_t dwMachineNumber);
    void CloseCommPort();
    bool EnableDevice(int32_t dwMachineNumber, int32_t bFlag);
    bool GetLastError(int32_t &dwErrorCode) const;
    // Shows the About dialog modally through the hook a widget library installs
    // (vordek/aboutbox.h); without one, or without a widget application, nothing.
    void AboutBox();

    // Log operations.
    bool ReadGeneralLogData(int32_t dwMachineNumber);
    bool ReadAllGLogData(int32_t dwMachineNumber);
    bool GetGeneralLogData(int32_t dwMachineNumber, int32_t &dwTMachineNumber, int32_t &dwEnrollNumber,
                           int32_t &dwEMachineNumber, int32_t &dwVerifyMode, int32_t &dwYear, int32_t &dwMonth,
                           int32_t &dwDay, int32_t &dwHour, int32_t &dwMinute);
    bool GetAllGLogData(int32_t dwMachineNumber, int32_t &dwTMachineNumber, int32_t &dwEnrollNumber,
                        int32_t &dwEMachineNumber, int32_t &dwVerifyMode, int32_t &dwYear, int32_t &dwMonth,
                        int32_t &dwDay, int32_t &dwHour, int32_t &dwMinute);
    bool ReadSuperLogData(int32_t dwMachineNumber);
    bool ReadAllSLogData(int32_t dwMachineNumber);
    bool GetSuperLogData(int32_t dwMachineNumber, int32_t &dwTMachineNumber, int32_t &dwSEnrollNumber,
                         int32_t &dwSMachineNumber, int32_t &dwGEnrollNumber, int32_t &dwGMachineNumber,
                         int32_t &dwManipulation, int32_t &dwBackupNumber, int32_t &dwYear, int32_t &dwMonth,
                         int32_t &dwDay, int32_t &dwHour, int32_t &dwMinute);
    bool GetAllSLogData(int32_t dwMachineNumber, int32_t &dwTMachineNumber, int32_t &dwSEnrollNumber,
                        int32_t &dwSMachineNumber, int32_t &dwGEnrollNumber, int32_t &dwGMachineNumber,
                        int32_t &dwManipulation, int32_t &dwBackupNumber, int32_t &dwYear, int32_t &dwMonth,
                        int32_t &dwDay, int32_t &dwHour, int32_t &dwMinute);
    bool EmptyGeneralLogData(int32_t dwMachineNumber);
    bool EmptySuperLogData(int32_t dwMachineNumber);

    // User and company names. DeviceKind and dwEMachineNumber are accepted and not used;
    // an empty user name writes the enroll number with a zero name and bitmap.
    bool GetUserName(int32_t DeviceKind, int32_t dwMachineNumber, int32_t dwEnrollNumber, int32_t dwEMachineNumber,
                     QString &lpszUserName);
    bool SetUserName(int32_t DeviceKind, int32_t dwMachineNumber, int32_t dwEnrollNumber, int32_t dwEMachineNumber,
                     const QString &lpszUserName);
    bool GetCompanyName(int32_t dwMachineNumber, QString &dwCompanyName);
    bool SetCompanyName(int32_t dwMachineNumber, int32_t vKind, const QString &dwCompanyName);
    // Clock, status, information and bells (vordek/clock.h for the block sizes). A block
    // argument shorter than its stated size is refused (BadArgument) before anything is
    // sent; only its first bytes of that size are read or written.
    bool SetDeviceTime(int32_t dwMachineNumber);
    bool GetDeviceTime(int32_t dwMachineNumber, int32_t &dwYear, int32_t &dwMonth, int32_t &dwDay, int32_t &dwHour,
                       int32_t &dwMinute, int32_t &dwDayOfWeek);
    // The same exchange, with the seconds the terminal's time value carries.
    bool readDeviceTime(int32_t dwMachineNumber, TerminalTime &time);
    bool GetDeviceStatus(int32_t dwMachineNumber, int32_t dwStatus, int32_t &dwValue);
    bool GetDeviceInfo(int32_t dwMachineNumber, int32_t dwInfo, int32_t &dwValue);
    bool SetDeviceInfo(int32_t dwMachineNumber, int32_t dwInfo, int32_t dwValue);
    bool PowerOnAllDevice();
    bool PowerOffDevice(int32_t dwMachineNumber);
    bool GetSerialNumber(int32_t dwMachineNumber, QString &lpszSerialNumber);
    bool GetProductCode(int32_t dwMachineNumber, QString &lpszProductCode);
    bool ClearKeeperData(int32_t dwMachineNumber);
    bool GetDoorStatus(int32_t dwMachineNumber, int32_t &dwValue);
    bool SetDoorStatus(int32_t dwMachineNumber, int32_t dwValue);
    bool GetBellTime(int32_t dwMachineNumber, int32_t &dwValue, std::span<uint8_t> dwBellInfo);
    bool SetBellTime(int32_t dwMachineNumber, int32_t dwValue, std::span<const uint8_t> dwBellInfo);
    bool GetBellTimeEx(int32_t dwMachineNumber, int32_t &dwValue, std::span<uint8_t> dwBellInfo);
    bool SetBellTimeEx(int32_t dwMachineNumber, int32_t dwValue, std::span<const uint8_t> dwBellInfo);
    bool GetPassTime(int32_t dwMachineNumber, std::span<uint8_t> dwBellInfo);
    bool SetPassTime(int32_t dwMachineNumber, std::span<const uint8_t> dwBellInfo);
    // These three do nothing on the terminal.
    void ConvertPassword(int32_t dwSrcPSW, int32_t dwDestPSW, int32_t dwLength);
    bool IsAllow(int32_t dwPrivilege, int32_t dwWhich);
    bool GetModel(int32_t dwMachineNumber, int32_t &dwdeviceKind, int32_t &dwDeviceVer);
    // Enrollment and user operations. dwEnrollData carries the 355 integers of the caller
    // form: written into a by-reference array element (room for 355 needed), into an array
    // it holds (resized to 355, lower bound kept) or into a new 355-element array; read
    // from the first 1,420 bytes of the array it holds (an automation error without one).
    bool GetEnrollData(int32_t dwMachineNumber, int32_t dwEnrollNumber, int32_t dwEMachineNumber,
                       int32_t dwBackupNumber, int32_t &dwMachinePrivilege, automation::Variant &dwEnrollData,
                       int32_t &dwPassWord);
    bool SetEnrollData(int32_t dwMachineNumber, int32_t dwEnrollNumber, int32_t dwEMachineNumber,
                       int32_t dwBackupNumber, int32_t dwMachinePrivilege, const automation::Variant &dwEnrollData,
                       int32_t dwPassWord);
    bool DeleteEnrollData(int32_t dwMachineNumber, int32_t dwEnrollNumber, int32_t dwEMachineNumber,
                          int32_t dwBackupNumber);
    bool EnableUser(int32_t dwMachineNumber, int32_t dwEnrollNumber, int32_t dwEMachineNumber, int32_t dwBackupNumber,
                    int32_t bFlag);
    bool ModifyPrivilege(int32_t dwMachineNumber, int32_t dwEnrollNumber, int32_t dwEMachineNumber,
                         int32_t dwBackupNumber, int32_t dwMachinePrivilege);
    bool ReadAllUserID(int32_t dwMachineNumber);
    bool GetAllUserID(int32_t dwMachineNumber, int32_t &dwEnrollNumber, int32_t &dwEMachineNumber,
                      int32_t &dwBackupNumber, int32_t &dwMachinePrivilege, int32_t &dwEnable);
    // The terminal's backup number, or -1 when the exchange failed.
    int32_t GetBackupNumber(int32_t dwMachineNumber);
    bool EmptyEnrollData(int32_t dwMachineNumber);
    bool BenumbAllManager(int32_t dwMachineNumber);

    // USB enrollment store and enroll-data files (vordek/usbstore.h); none of these talks
    // to a terminal. A full table refuses (Refused) and changes nothing; an empty name
    // adds none. A file is saved under a temporary name and renamed into place; a read
    // changes the store only when the whole file is good. The file methods leave the
    // last error alone.
    void UsbEnrollDataStart();
    bool SetUsbEnrollData(int32_t dwEnrollNumber, int32_t dwBackupNumber, int32_t dwMachinePrivilege,
                          const automation::Variant &dwEnrollData, int32_t dwPassWord, const QString &lpszUserName);
    bool GetUsbEnrollData(int32_t &dwEnrollNumber, int32_t &dwBackupNumber, int32_t &dwMachinePrivilege,
                          automation::Variant &dwEnrollData, int32_t &dwPassWord, QString &lpszUserName);
    bool EnrollDataSaveTOFile(const QString &LPSZFileName);
    bool EnrollDataReadFromFile(const QString &LPSZFileName);

    // Records the last general-log Read delivered (shared by every instance, 0 before any).
    int32_t fetchedGeneralLogCount() const;
    // Records the terminal announced at the last general-log Read, also when the Read
    // refused the count (more than the list holds).
    int32_t announcedGeneralLogCount() const;
    // Whether the terminal accepted the last EnableDevice (its reply status was nonzero).
    // EnableDevice returns true for any reply; a host that must not go on with a terminal
    // that is still taking punches checks this.
    bool enableDeviceAccepted() const;
    // Whether the last exchange failed because the terminal answered that another host
    // holds its link. The call failed as any failed send does (SendFailed); this says why.
    bool terminalBusy() const;
    // Why the last operation failed, where the last error says only that it did.
    ErrorDetail lastErrorDetail() const;

    // What OpenCommPort will use; for hosts and tests that show the configuration.
    int32_t linkKind() const { return LinkKind; }
    uint32_t ipAddressNumber() const { return IPAddressNumber; }
    int32_t portNumber() const { return PortNumber; }
    int32_t passWordNumber() const { return PassWordNumber; }

private:
    bool readGeneral(int32_t dwMachineNumber, bool all);
    bool readSuper(int32_t dwMachineNumber, bool all);

    int32_t LinkKind = kLinkSerial;
    uint32_t IPAddressNumber = 0;
    int32_t PortNumber = 0;
    int32_t PassWordNumber = 0;
    int32_t CommPortValue = 1;
    bool ReadMarkValue = false;
    bool IsUSBValue = false;
    int32_t BaudrateValue = 115200;
    bool modified = false;
};

} // namespace vordek
