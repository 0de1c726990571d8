#pragma once
// The simulator's control interface over HTTP: read a camera's state, inject and clear
// faults, change live values, look at the world and the received audio. Answers are JSON
// (state, lists) or plain text; errors are "400 Bad Request" / "404 Not Found" with a
// line saying why.

#include <string>

#include "sim/http_server.h"

namespace solvikar {

class CameraSimulator;

class ControlApi {
public:
    static HttpResponse Handle(CameraSimulator& simulator, const HttpRequest& request);
    // The routes, for --help and "GET /".
    static std::string Help();
};

}  // namespace solvikar
