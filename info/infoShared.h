/*
 * infoShared.h --
 *
 *	What the two introspection ensembles share: the rows of their
 *	subcommand tables and the procedure every row runs through, the table
 *	of "info class", the subcommands both ensembles have, and the steps
 *	both sides take (resolving a class word, finding an own method,
 *	rendering a procedural method's definition, giving a forward's prefix,
 *	listing method names of a table and the names of objects and
 *	classes). Everything here only reads the records.
 */

#ifndef VESK_INFO_SHARED_H
#define VESK_INFO_SHARED_H

#include "messages.h"

VESK_BEGIN_DECLS

/*
 * What a subcommand works on: the object named by the word after its own
 * command word and, under "info class", that object's class record; with
 * the own lists of the one or the other (the object's per-object methods,
 * filters and mixins, or the class's), which the subcommands of both
 * ensembles read alike.
 */

typedef struct InfoSubject {
    Object *object;
    Class *cls;			/* NULL under "info object". */
    Tcl_HashTable *methods;
    int numFilters;
    Tcl_Obj *const *filters;
    int numMixins;
    Class *const *mixins;
} InfoSubject;

/*
 * How a row resolves its subject from objv[1]: as an object, as a class
 * (the word must name a class), or not at all (the subcommand reads its
 * words itself, and its subject is all null).
 */

typedef enum InfoSubjectKind {
    INFO_OBJECT, INFO_CLASS, INFO_NO_SUBJECT
} InfoSubjectKind;

typedef int (InfoSubcommandProc)(Tcl_Interp *interp,
	const InfoSubject *subjectPtr, int objc, Tcl_Obj *const *objv);

/*
 * A row of a subcommand table: the command's fully qualified name, how its
 * subject is resolved, the count of words it takes (between minCount and
 * maxCount, the command word included) with the usage shown otherwise, and
 * its implementation. A NULL name ends a table.
 */

typedef struct InfoSubcommand {
    const char *name;
    InfoSubjectKind subjectKind;
    int minCount;
    int maxCount;
    const char *usage;
    InfoSubcommandProc *proc;
} InfoSubcommand;

VESK_INTERNAL extern const InfoSubcommand infoClassSubcommands[];

/*
 * The command procedure of every row (client data: the row): checks the
 * count of words, resolves the subject and runs the row's implementation.
 * A wrong count is reported with the words after the command word; reached
 * through "info object" or "info class", Tcl's ensemble machinery rewrites
 * the message to name the words the caller wrote.
 */

VESK_INTERNAL Tcl_ObjCmdProc InfoSubcommandCmd;

/*
 * The subcommands both ensembles have, reading the subject's own lists:
 * "definition" and "forward" of one own method (objv[2]), "filters" and
 * "mixins".
 */

VESK_INTERNAL InfoSubcommandProc InfoDefinitionCmd;
VESK_INTERNAL InfoSubcommandProc InfoForwardCmd;
VESK_INTERNAL InfoSubcommandProc InfoFiltersCmd;
VESK_INTERNAL InfoSubcommandProc InfoMixinsCmd;

/*
 * Resolves a word to the class of the object it names. A word naming no
 * object leaves the lookup's own message; a plain object leaves
 * leading + "\"" + word + "\" is not a class". Returns NULL on failure.
 */

VESK_INTERNAL Class *	InfoResolveClass(Tcl_Interp *interp,
			    Tcl_Obj *wordObj, const char *leading);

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
