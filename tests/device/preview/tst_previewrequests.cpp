#include "QvTest.h"
class T : public QObject { Q_OBJECT };
QV_TEST_MAIN(T)
#include "tst_previewrequests.moc"
