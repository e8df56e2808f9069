// Kinds of link and of device, as stored in the settings file ("/INTERFACE", "/TYPE").
#pragma once

enum interface_kind {
    IF_TCP_CLIENT = 0,  // RTU frames over a TCP connection to an RS485 converter
    IF_TCP_SERVER = 1,  // Modbus TCP over a GSM module's socket (directly or through a gateway)
    IF_COM = 2,         // RTU over a serial port
};

enum device_type {
    DEVICE_TYPE_TW = 0,     // charge controller
    DEVICE_TYPE_CELVO = 1,  // cell balancer
};
