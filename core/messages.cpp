/*
 * messages.cpp --
 *
 *	The message pieces that several subsystems share: the cut of a name
 *	for an error-information line, and the refusal of an object that is
 *	not a class.
 */

#include "messages.h"

ShownName
ShowName(Tcl_Obj *nameObj)
{
    ShownName shown;

    shown.bytes = Tcl_GetStringFromObj(nameObj, &shown.length);
    shown.suffix = "";
    if (shown.length > ERROR_LINE_NAME_LIMIT) {
	shown.length = ERROR_LINE_NAME_LIMIT;
	shown.suffix = "...";
    }
    return shown;
}

void
RefuseNotAClass(Tcl_Interp *interp, const char *leading, const char *name)
{
    Tcl_AppendResult(interp, leading, "\"", name, "\" is not a class", NULL);
    Tcl_SetErrorCode(interp, "VESK", "LOOKUP", "CLASS", name, NULL);
}
