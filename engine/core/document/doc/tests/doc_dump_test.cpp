// The document dump: tags by object type, the state lines, indentation by depth.
#include "docfixture.h"

#include <fstream>
#include <sstream>

#include "vx/irpt.h"

namespace {

TEST_F(DocTest, DocumentDumpListsTheTreeWithItsStates) {
    OBJ_Object* doc = DOC_CreateNewDocument("plans");
    OBJ_Object* page = pageWithLayers(2);
    ASSERT_EQ(insert(doc, doc, page), 0);
    OBJ_Object* storage = fileStorage(dir_, "dump.txt");
    ASSERT_NE(storage, nullptr);
    ASSERT_EQ(IRPT_WriteDocumentDump(doc, storage, 1), 0);
    EXPECT_EQ(IRPT_WriteDocumentDump(storage, storage, 1), -1);   // not a document-class object
    EXPECT_EQ(IRPT_WriteDocumentDump(doc, doc, 1), -1);           // not a storage
    OBJ_DestroyObjectTrace(storage, VX_HERE);

    std::ifstream in(dir_ + "/dump.txt", std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    std::string text = ss.str();
    EXPECT_EQ(text.rfind("Vexilor Document Dump\r\nRelease 7.60GC\r\n", 0), 0u) << text;
    EXPECT_NE(text.find(" 2000\r\n\r\n\r\n<Document Id="), std::string::npos) << text;
    EXPECT_NE(text.find("\r\n       <Page Id="), std::string::npos) << text;       // 2 + 5 blanks
    EXPECT_NE(text.find("\r\n              <Layer Id="), std::string::npos) << text; // and 7 more
    EXPECT_NE(text.find(" Label=\"\" [Memory]@"), std::string::npos) << "an empty name still has its label";
    EXPECT_NE(text.find("\r\n    New:     "), std::string::npos) << text;
    EXPECT_NE(text.find("\r\n    Deleted: 0\r\n  </ObjectState>\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\r\n       </Page>\r\n"), std::string::npos) << text;
    size_t end = text.find("</Document>\r\n\r\n\r\nEND OF REPORT\r\n\r\n");
    EXPECT_NE(end, std::string::npos) << text;
    EXPECT_EQ(end + strlen("</Document>\r\n\r\n\r\nEND OF REPORT\r\n\r\n"), text.size());
    destroy(doc);
}

} // namespace
