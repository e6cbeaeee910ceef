// The public header declares the records a host reads (GFileRecord,
// SFileRecord, CSFileRecord); the library keeps records of its own. Each
// field the host's declaration names lies where the library keeps it, with
// the same type, in every build, and in the shipped i686 build at the offset
// the public header gives.
#pragma once
#include <cstddef>
#include <type_traits>

#if defined(_WIN32) && defined(__i386__)
#define VEXA_HOST_FIELD_I686(Own, field, offset)  \
  static_assert(offsetof(Own, field) == (offset), \
                #Own "::" #field " is not at the offset the public header gives")
#else
#define VEXA_HOST_FIELD_I686(Own, field, offset) static_assert(true)
#endif

#define VEXA_HOST_FIELD(Own, Host, field, i686Offset)                                  \
  static_assert(offsetof(Own, field) == offsetof(Host, field) &&                       \
                    std::is_same_v<decltype(Own::field), decltype(Host::field)>,       \
                "the host's " #Host "::" #field " is not where the library keeps it"); \
  VEXA_HOST_FIELD_I686(Own, field, i686Offset)
