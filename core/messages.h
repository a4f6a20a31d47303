/*
 * messages.h --
 *
 *	The wording that several subsystems share in what they report: how a
 *	name appears in an error-information line, the names by which
 *	constructors and destructors are shown, the error line by which the
 *	root class's constructor marks an error it passes on, and the refusal
 *	of an object that is not a class where a class is needed
 *	(core/messages.cpp).
 */

#ifndef VESK_MESSAGES_H
#define VESK_MESSAGES_H

#include "veskPrivate.h"
#include <limits.h>

/*
 * Names of objects and methods in error-information lines are cut to this
 * many bytes, followed by "...".
 */

#define ERROR_LINE_NAME_LIMIT 60

/*
 * The names of constructors and destructors in frames, compile errors and
 * the frame information: their procedures' names and the Foundation's
 * constructorName and destructorName.
 */

#define CONSTRUCTOR_NAME	"<constructor>"
#define DESTRUCTOR_NAME		"<destructor>"

/*
 * A name as shown in an error-information line, for a "%.*s%s" format:
 * the first length bytes, then the suffix ("..." when cut, else empty).
 */

typedef struct ShownName {
    int length;
    const char *bytes;
    const char *suffix;
} ShownName;

/*
 * The error line that the root class's constructor body (core/bootstrap.cpp)
 * sets on an error of its definition script, and that the constructor
 * error-line writer (methods/procmethod.cpp) takes as "add no line". The
 * literal is an unsigned int; Tcl keeps the error line in an int, through
 * which the value wraps, so it is compared as unsigned. VESK_TEXT_OF spells
 * it for the constructor's script.
 */

#define ROOT_CONSTRUCTOR_ERROR_LINE	0xdeadbeef
#define VESK_TEXT(x)			#x
#define VESK_TEXT_OF(x)			VESK_TEXT(x)

#ifdef __cplusplus
static_assert(ROOT_CONSTRUCTOR_ERROR_LINE > (unsigned int) INT_MAX,
	"the root constructor's error line lies beyond every script's lines");
#endif

VESK_BEGIN_DECLS

VESK_INTERNAL ShownName	ShowName(Tcl_Obj *nameObj);

/*
 * Leaves leading + "\"" + name + "\" is not a class" with the error code
 * VESK LOOKUP CLASS name.
 */

VESK_INTERNAL void	RefuseNotAClass(Tcl_Interp *interp,
			    const char *leading, const char *name);

VESK_END_DECLS

#endif /* VESK_MESSAGES_H */
