// The application library is assembled from its components; this unit only gives the
// shared library a translation unit of its own.

#if defined(TOVIK_PACKED_RELOCATIONS)
// The library's relative relocations are packed (a few kilobytes instead of most of a megabyte
// that stays in memory once loaded). The loader takes packed ones only from a library that
// names the C library's version for them; this linker does not add that name itself, and a
// reference to the version's marker symbol makes it.
extern "C" char GLIBC_ABI_DT_RELR;
[[gnu::used, gnu::retain]] static const void* const packedRelocationsVersion = &GLIBC_ABI_DT_RELR;
#endif
