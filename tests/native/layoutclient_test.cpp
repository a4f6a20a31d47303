/*
 * layoutclient_test.cpp --
 *
 *	A client written to the documented two-table layout alone, with its
 *	own declarations of the record and the tables (none of vesk.h's): it
 *	binds through the package's client data, checks every word of both
 *	headers and the null word after the internal table's seven entries,
 *	finds each entry where the layout puts it, and calls through the
 *	entries. The extension table must stay invisible to such a client.
 */

#include "fixture.h"
#include "stubnames.h"
#include <dlfcn.h>
#include <stdint.h>
#include <string.h>

namespace {

struct LayoutHeader {
    uint32_t magic;
    int32_t epoch;
    int32_t revision;
    const void *hooks;
};

struct LayoutPublic {
    LayoutHeader header;
    void *entries[24];
};

struct LayoutInternal {
    LayoutHeader header;
    void *entries[7];
    void *nullWord;
};

struct LayoutRecord {
    const LayoutPublic *publicTable;
    const LayoutInternal *internalTable;
};

class LayoutClientTest : public VeskTest {
protected:
    const LayoutRecord *recordPtr = nullptr;

    void SetUp() override {
	VeskTest::SetUp();
	ASSERT_STREQ(Tcl_PkgRequireEx(interp, "Vesk", "0.1", 1,
		(void *) &recordPtr), "0.1");
	ASSERT_NE(recordPtr, nullptr);
    }
};

}

TEST_F(LayoutClientTest, HeadersAreTheDocumentedWords)
{
    static const unsigned char expected[] = {
	0xCF, 0xBA, 0xA3, 0xFC, 0, 0, 0, 0, 31, 0, 0, 0
    };
    const LayoutHeader *headers[] = {
	&recordPtr->publicTable->header, &recordPtr->internalTable->header
    };

    static_assert(sizeof(LayoutHeader) == 12 + 4 + sizeof(void *),
	    "three words, padding, a pointer");
    for (const LayoutHeader *headerPtr : headers) {
	ASSERT_NE(headerPtr, nullptr);
	EXPECT_EQ(memcmp(headerPtr, expected, sizeof(expected)), 0);
	EXPECT_EQ(headerPtr->hooks, nullptr);
    }
    EXPECT_EQ(recordPtr->internalTable->nullWord, nullptr);
}

TEST_F(LayoutClientTest, EntriesAreWhereTheLayoutPutsThem)
{
    void *handle = dlopen(VESK_LIBRARY_FILE, RTLD_NOW | RTLD_NOLOAD);

    ASSERT_NE(handle, nullptr);
    for (int i = 0; i < 24; i++) {
	EXPECT_EQ(recordPtr->publicTable->entries[i],
		dlsym(handle, publicStubNames[i])) << publicStubNames[i];
    }
    for (int i = 0; i < 7; i++) {
	EXPECT_EQ(recordPtr->internalTable->entries[i],
		dlsym(handle, internalStubNames[i])) << internalStubNames[i];
    }
    dlclose(handle);
}

TEST_F(LayoutClientTest, CallsThroughTheEntries)
{
    typedef Object *(GetObjectFromObjFn)(Tcl_Interp *, Tcl_Obj *);
    typedef Class *(GetObjectAsClassFn)(Object *);
    typedef Object *(NewObjectInstanceFn)(Tcl_Interp *, Class *,
	    const char *, const char *, int, Tcl_Obj *const *, int);
    typedef int (IsReachableFn)(Class *, Class *);

    const LayoutPublic *pub = recordPtr->publicTable;
    auto getObject = (GetObjectFromObjFn *) pub->entries[4];
    auto asClass = (GetObjectAsClassFn *) pub->entries[2];
    auto newInstance = (NewObjectInstanceFn *) pub->entries[13];
    auto isReachable = (IsReachableFn *)
	    recordPtr->internalTable->entries[6];

    Eval("::ka::class create Base; ::ka::class create Derived "
	    "{superclass Base; constructor {v} {set ::made $v}}");
    Tcl_Obj *nameObj = Tcl_NewStringObj("::Derived", -1);
    Tcl_IncrRefCount(nameObj);
    Class *derived = asClass(getObject(interp, nameObj));
    Tcl_DecrRefCount(nameObj);
    ASSERT_NE(derived, nullptr);

    Tcl_Obj *words[] = {Tcl_NewStringObj("x", -1)};
    Tcl_IncrRefCount(words[0]);
    EXPECT_NE(newInstance(interp, derived, "made", NULL, 1, words, 0),
	    nullptr);
    Tcl_DecrRefCount(words[0]);
    EXPECT_EQ(Eval("set ::made"), "x");
    EXPECT_EQ(isReachable(ObjectNamed("::Base")->asClass, derived), 1);
}
