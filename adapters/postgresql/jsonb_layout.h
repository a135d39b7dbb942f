// How jsonb lays out a container's children (utils/jsonb.h): a JEntry for
// each, then their data in the same order (an object's keys first, then its
// values). Include it after the server's headers.
#ifndef ZELVORA_ADAPTERS_POSTGRESQL_JSONB_LAYOUT_H_
#define ZELVORA_ADAPTERS_POSTGRESQL_JSONB_LAYOUT_H_

// The end of a child's data, from its JEntry and the start of its data:
// one entry in JB_OFFSET_STRIDE holds the end itself, the others a length.
inline uint32 EndOf(JEntry entry, uint32 start) {
  return JBE_HAS_OFF(entry) ? JBE_OFFLENFLD(entry)
                            : start + JBE_OFFLENFLD(entry);
}

#endif  // ZELVORA_ADAPTERS_POSTGRESQL_JSONB_LAYOUT_H_
