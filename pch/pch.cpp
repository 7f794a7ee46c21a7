// Nothing of its own: each target of pch/CMakeLists.txt exists to build a
// set of precompiled headers that other targets reuse.
