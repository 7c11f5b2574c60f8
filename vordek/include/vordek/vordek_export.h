#pragma once
// libvordek is built with hidden visibility: only what carries one of these marks is in
// its dynamic symbol table. Users see the same mark, so an exported type keeps one
// identity (vtable, typeinfo) across every library of the process.
//
// VORDEK_EXPORT: the face hosts use, in include/.
// VORDEK_PRIVATE_EXPORT: the pieces of private/ that tests and benchmarks reach through
// vordek_private (the link table, the shared state, the exchange steps). They hold
// process-wide state, so they must come from this one library, never a second copy.
#define VORDEK_EXPORT __attribute__((visibility("default")))
#define VORDEK_PRIVATE_EXPORT __attribute__((visibility("default")))
