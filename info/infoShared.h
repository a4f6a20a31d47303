/*
 * infoShared.h --
 *
 *	What the two introspection ensembles share: the row type of their
 *	subcommand tables, the table of "info class", and the steps both sides
 *	take (resolving a class word, finding an own method, rendering a
 *	procedural method's definition, giving a forward's prefix, listing
 *	method names of a table and the names of objects and classes).
 *	Everything here only reads the records.
 */

#ifndef VESK_INFO_SHARED_H
#define VESK_INFO_SHARED_H

#include "messages.h"

VESK_BEGIN_DECLS

/*
 * A row of a subcommand table: the command's fully qualified name and its
 * implementation. A NULL name ends a table.
 */

typedef struct InfoSubcommand {
    const char *name;
    Tcl_ObjCmdProc *proc;
} InfoSubcommand;

VESK_INTERNAL extern const InfoSubcommand infoClassSubcommands[];

/*
 * Resolves a word to the class of the object it names. A word naming no
 * object leaves the lookup's own message; a plain object leaves
 * leading + "\"" + word + "\" is not a class". Returns NULL on failure.
 */

VESK_INTERNAL Class *	InfoResolveClass(Tcl_Interp *interp,
			    Tcl_Obj *wordObj, const char *leading);

/*
 * Looks a method name up in one methods table only (no inheritance). NULL
 * with "unknown method ..." left in the result when there is no entry.
 */

VESK_INTERNAL Method *	InfoFindMethod(Tcl_Interp *interp,
			    Tcl_HashTable *methodsPtr, Tcl_Obj *nameObj);

/*
 * The Tcl procedure of a procedural method, or NULL with "definition not
 * available for this kind of method" left in the result; and a new string
 * value holding the text of a procedure's body.
 */

VESK_INTERNAL Proc *	InfoMethodProc(Tcl_Interp *interp, Method *mPtr);
VESK_INTERNAL Tcl_Obj *	InfoBodyValue(Proc *procPtr);

/*
 * Sets the result to {argument-list body} of a procedural method, or fails
 * as InfoMethodProc does.
 */

VESK_INTERNAL int	InfoMethodDefinition(Tcl_Interp *interp,
			    Method *mPtr);

/*
 * Sets the result to a forwarded method's prefix list, or fails with
 * "prefix argument list not available for this kind of method".
 */

VESK_INTERNAL int	InfoMethodForward(Tcl_Interp *interp, Method *mPtr);

/*
 * Finds a method in one methods table, as InfoFindMethod does, and sets the
 * result with one of the two renderings above.
 */

VESK_INTERNAL int	InfoDescribeMethod(Tcl_Interp *interp,
			    Tcl_HashTable *methodsPtr, Tcl_Obj *nameObj,
			    int (*render)(Tcl_Interp *, Method *));

/*
 * The list helpers append to an unshared list value that the caller then
 * sets as the result. InfoAppendMethodNames takes the keys of a methods
 * table, in the table's order, whose method has a type and whose flags hold
 * every bit of mask.
 */

VESK_INTERNAL void	InfoAppendMethodNames(Tcl_Obj *listObj,
			    Tcl_HashTable *methodsPtr, int mask);

/*
 * The name value of an object, or of the object of each class of an array;
 * with a pattern, only names matching it under Tcl_StringMatch (so the fully
 * qualified name is what is matched).
 */

VESK_INTERNAL void	InfoAppendObjectName(Tcl_Interp *interp,
			    Tcl_Obj *listObj, Object *oPtr,
			    const char *pattern);
VESK_INTERNAL void	InfoAppendClassNames(Tcl_Interp *interp,
			    Tcl_Obj *listObj, int numClasses,
			    Class *const *classes, const char *pattern);

VESK_END_DECLS

#endif /* VESK_INFO_SHARED_H */
