// A port library with Inp32 alone, which SENSOR must refuse as a whole.
extern "C" __attribute__((visibility("default"))) short Inp32(short) { return 0; }
