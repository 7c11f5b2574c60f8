#pragma once
// libvordek_widgets is built with hidden visibility: only what carries this mark is in its dynamic
// symbol table. Users see the same mark, so an exported type keeps one identity (vtable,
// typeinfo, meta-object) across every library of the process.
#define VORDEK_WIDGETS_EXPORT __attribute__((visibility("default")))
