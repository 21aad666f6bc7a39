/*
 * Builds a small machine-code program with StandIn::X86, writes each function's name into a
 * _virtual.dat file in a per-process temp folder, and points the core data at that folder and at
 * the program's code. The destructor clears the code pointer and removes the file and folder.
 */
#include "demo_program.h"

#include <windows.h>

#include <cstring>

#include "standin.h"

namespace Runner {

namespace {
const double half = 0.5;
}

DemoProgram::DemoProgram(HMODULE objectModule) {
    using StandIn::X86;
    program_.Function(X86().MovEax(42));
    program_.Function(X86().MovEaxArgument(0).AddEaxArgument(1));
    program_.Function(X86().MovEaxArgument(0).AddEaxArgument(0).AddEaxArgument(0));
    program_.Function(X86().LoadDouble(&half));
    std::string names = "Answer:0:0:Add:0:0:Triple:0:0:Half:0:0:";
    // RemoveObject's function and name are added together, and only when the module exports
    // DestroyObject, so the names stay in step with the functions.
    if (FARPROC destroy = objectModule ? GetProcAddress(objectModule, "DestroyObject") : nullptr) {
        program_.Function(X86().CallWithOwnArgument(reinterpret_cast<const void*>(destroy), 0));
        names += "RemoveObject:0:0:";
    }
    program_.End();
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    folder_ = std::string(temp) + "brenvik-runner-" + std::to_string(GetCurrentProcessId());
    CreateDirectoryA(folder_.c_str(), nullptr);
    StandIn::WriteVirtualDat(folder_, names + "end");
    Host::CoreData* core = StandIn_Core();
    std::strncpy(core->unpackFolder, folder_.c_str(), sizeof core->unpackFolder - 1);
    core->programCode = program_.start();
}

DemoProgram::~DemoProgram() {
    StandIn_Core()->programCode = nullptr;
    DeleteFileA((folder_ + "\\_virtual.dat").c_str());
    RemoveDirectoryA(folder_.c_str());
}

} // namespace Runner
