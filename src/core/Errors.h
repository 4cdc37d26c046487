#pragma once
// The error kinds that the system distinguishes. Network and number-conversion errors
// are expected in normal operation, so ErrorTrace leaves them out of the debug trace.
#include <stdexcept>
#include <string>

class EKestraError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
    virtual const char* ClassName() const { return "EKestraError"; }
};

#define KESTRA_ERROR_CLASS(Name, Base)                                                             \
    class Name : public Base {                                                                     \
    public:                                                                                        \
        using Base::Base;                                                                          \
        const char* ClassName() const override { return #Name; }                                   \
    };

// Expected errors (not traced by ErrorTrace).
KESTRA_ERROR_CLASS(EConnectionError, EKestraError) // the peer could not be reached
// The proxy could not be reached, refused its login or refused a tunnel; the text says so
// in plain words and names the proxy.
KESTRA_ERROR_CLASS(EProxyError, EConnectionError)
KESTRA_ERROR_CLASS(ESocketError, EKestraError)  // the connection broke during a transfer
KESTRA_ERROR_CLASS(EReadTimeout, EKestraError)  // no data within the read time-out
KESTRA_ERROR_CLASS(EConvertError, EKestraError) // text that does not read as a number
// An HTTP status of 300 or more; redirects are never followed, so they land here too.
class EHttpError : public EKestraError {
public:
    EHttpError(int status, const std::string& message) : EKestraError(message), Status(status) {}
    const char* ClassName() const override { return "EHttpError"; }
    int Status;
};

// Errors that are traced.
KESTRA_ERROR_CLASS(EUrlDecodeError, EKestraError) // a malformed %-escape
KESTRA_ERROR_CLASS(EAbortError, EKestraError)     // a transfer stopped on purpose
KESTRA_ERROR_CLASS(EIniWriteError, EKestraError)  // "Unable to write to <file>"
KESTRA_ERROR_CLASS(EDatabaseError, EKestraError)
KESTRA_ERROR_CLASS(EFileError, EKestraError)
