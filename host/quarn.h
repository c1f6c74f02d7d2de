/* The Quarn host interface, all of it. */
#ifndef QUARN_H
#define QUARN_H

#include "quarn_types.h"
#include "quarn_object.h"
#include "quarn_attr.h"
#include "quarn_dictionary.h"
#include "quarn_audio.h"
#include "quarn_graphics.h"
#include "quarn_box.h"

#endif
