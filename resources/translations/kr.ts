<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ko_KR" sourcelanguage="en_US">
<context>
    <name>frmHighScanner</name>
    <message>
        <source>SCANNER_WINDOWTITLE</source>
        <translation>Vistolen</translation>
    </message>
    <message>
        <source>SCANNER_NAME</source>
        <translation>Vistolen</translation>
    </message>
    <message>
        <source>DELETE_IMAGE</source>
        <translation>사진 삭제</translation>
    </message>
    <message>
        <source>SELECT_IMAGES</source>
        <translation>사진 가져오기</translation>
    </message>
    <message>
        <source>EXPORT_IMAGE</source>
        <translation>사진 내보내기</translation>
    </message>
    <message>
        <source>EXPORT_PDF</source>
        <translation>PDF 내보내기</translation>
    </message>
    <message>
        <source>EXPORT_OFD</source>
        <translation>OFD 내보내기</translation>
    </message>
    <message>
        <source>EXPORT_RECORDVIDEO</source>
        <translation>동영상</translation>
    </message>
    <message>
        <source>DEVICES</source>
        <translation>장치</translation>
    </message>
    <message>
        <source>RESOLUTION</source>
        <translation>해상도</translation>
    </message>
    <message>
        <source>FORMAT</source>
        <translation>형식</translation>
    </message>
    <message>
        <source>jpg</source>
        <translation>jpg</translation>
    </message>
    <message>
        <source>bmp</source>
        <translation>bmp</translation>
    </message>
    <message>
        <source>png</source>
        <translation>png</translation>
    </message>
    <message>
        <source>COLORTYPE</source>
        <translation>색상</translation>
    </message>
    <message>
        <source>COLOUR</source>
        <translation>컬러</translation>
    </message>
    <message>
        <source>GRAYSCALE</source>
        <translation>회색조</translation>
    </message>
    <message>
        <source>BLACKWHITE</source>
        <translation>흑백</translation>
    </message>
    <message>
        <source>DPI</source>
        <translation>DPI</translation>
    </message>
    <message>
        <source>100</source>
        <translation>100</translation>
    </message>
    <message>
        <source>200</source>
        <translation>200</translation>
    </message>
    <message>
        <source>300</source>
        <translation>300</translation>
    </message>
    <message>
        <source>400</source>
        <translation>400</translation>
    </message>
    <message>
        <source>500</source>
        <translation>500</translation>
    </message>
    <message>
        <source>600</source>
        <translation>600</translation>
    </message>
    <message>
        <source>CUTTYPE_NO</source>
        <translation>자르지 않음</translation>
    </message>
    <message>
        <source>CUTTYPE_AUTO</source>
        <translation>자동 자르기</translation>
    </message>
    <message>
        <source>CUTTYPE_MANUAL</source>
        <translation>수동 자르기</translation>
    </message>
    <message>
        <source>DELBGCOLOR</source>
        <translation>배경색 제거</translation>
    </message>
    <message>
        <source>DELBLACKEDGE</source>
        <translation>검은 테두리</translation>
    </message>
    <message>
        <source>DELNOISE</source>
        <translation>노이즈 제거</translation>
    </message>
    <message>
        <source>FILTER2D</source>
        <translation>선명하게</translation>
    </message>
    <message>
        <source>OPERATE_CAPTURE</source>
        <translation>촬영</translation>
    </message>
    <message>
        <source>OPERATE_PARAMSET</source>
        <translation>매개변수</translation>
    </message>
    <message>
        <source>OPERATE_TURNON</source>
        <translation>켜기</translation>
    </message>
    <message>
        <source>OPERATE_TURNOFF</source>
        <translation>끄기</translation>
    </message>
    <message>
        <source>OPERATE_BARCODE</source>
        <translation>바코드</translation>
    </message>
    <message>
        <source>OPERATE_QRCODE</source>
        <translation>QR 코드</translation>
    </message>
    <message>
        <source>DOC_RECOGNITION</source>
        <translation>문서 인식</translation>
    </message>
    <message>
        <source>OPERATE_CONTINUSHOOT</source>
        <translation>스마트 연속 촬영</translation>
    </message>
    <message>
        <source>SAVE_PATH</source>
        <translation>저장 위치: </translation>
    </message>
    <message>
        <source>CHANAGE_DIRECTORY</source>
        <translation>폴더 변경</translation>
    </message>
    <message>
        <source>OPEN_DIRECTORY</source>
        <translation>폴더 열기</translation>
    </message>
    <message>
        <source>MENU_LANG_EN</source>
        <translation>영어</translation>
    </message>
    <message>
        <source>MENU_LANG_ZH</source>
        <translation>중국어</translation>
    </message>
    <message>
        <source>MENU_LANG_KO</source>
        <translation>한국어</translation>
    </message>
    <message>
        <source>MENU_LANG_DE</source>
        <translation>독일어</translation>
    </message>
    <message>
        <source>MENU_LANG_JP</source>
        <translation>일본어</translation>
    </message>
    <message>
        <source>LOADING_DEFAULT</source>
        <translation>불러오는 중...</translation>
    </message>
    <message>
        <source>LOADING_WAITING</source>
        <translation>처리 중입니다. 기다려 주세요...</translation>
    </message>
    <message>
        <source>LOADING_NOT_VISTOLEN</source>
        <translation>사용할 수 있는 장치가 없습니다!</translation>
    </message>
    <message>
        <source>LOADING_OPEN_VISTOLEN</source>
        <translation>장치를 여는 중입니다!</translation>
    </message>
    <message>
        <source>LOADING_CLOSE_VISTOLEN</source>
        <translation>장치를 닫는 중입니다!</translation>
    </message>
    <message>
        <source>PLEASE_INSERT_VISTOLEN</source>
        <translation>Vistolen 장치를 연결해 주세요!</translation>
    </message>
    <message>
        <source>NOT_OPEN_VISTOLEN</source>
        <translation>장치를 열 수 없습니다!</translation>
    </message>
    <message>
        <source>FAILED_CLOSE_VISTOLEN</source>
        <translation>카메라를 닫지 못했습니다!</translation>
    </message>
    <message>
        <source>MENU_COPY_IMAGE</source>
        <translation>사진 복사</translation>
    </message>
    <message>
        <source>MENU_PROPERT_IMAGE</source>
        <translation>사진 속성</translation>
    </message>
    <message>
        <source>MENU_OPEN_IMAGE</source>
        <translation>사진 열기</translation>
    </message>
    <message>
        <source>MENU_OPEN_DIR</source>
        <translation>폴더 열기</translation>
    </message>
    <message>
        <source>MENU_EXPORT_IMAGE</source>
        <translation>사진 내보내기</translation>
    </message>
    <message>
        <source>MENU_DELETE_IMAGE</source>
        <translation>사진 삭제</translation>
    </message>
    <message>
        <source>MENU_ALLDEL_IMAGE</source>
        <translation>모두 삭제</translation>
    </message>
    <message>
        <source>LOADING_OCR_DOC</source>
        <translation>파일을 인식하는 중입니다!</translation>
    </message>
    <message>
        <source>LOADING_FAILED_DEVICE</source>
        <translation>장치 오류!</translation>
    </message>
    <message>
        <source>NO_BARCODE_DETECTED</source>
        <translation>죄송합니다. 바코드를 찾지 못했습니다!</translation>
    </message>
    <message>
        <source>NO_QRCODE_DETECTED</source>
        <translation>죄송합니다. QR 코드를 찾지 못했습니다!</translation>
    </message>
    <message>
        <source>FAILED_VIDEORECORD</source>
        <translation>동영상을 녹화할 수 없습니다!</translation>
    </message>
    <message>
        <source>FAILED_OPERATE</source>
        <translation>내보내지 못했습니다!</translation>
    </message>
    <message>
        <source>EXPORT_FAILED</source>
        <translation>내보내지 못했습니다</translation>
    </message>
    <message>
        <source>EXPORT_SUCCESS</source>
        <translation>내보냈습니다</translation>
    </message>
    <message>
        <source>EXPORT_SUCCESS_OPEN</source>
        <translation>내보냈습니다. 파일을 여시겠습니까?</translation>
    </message>
    <message>
        <source>EXPORT</source>
        <translation>내보내기</translation>
    </message>
    <message>
        <source>NO_PICTURES_DELETE</source>
        <translation>삭제할 사진이 없습니다</translation>
    </message>
    <message>
        <source>STOP_VIDEORECORDING</source>
        <translation>동영상을 녹화하고 있습니다. 중지하시겠습니까?</translation>
    </message>
    <message>
        <source>DISPLAYWINDOW</source>
        <translation>메인 화면 표시</translation>
    </message>
    <message>
        <source>HIDEWINDOW</source>
        <translation>메인 화면 숨기기</translation>
    </message>
    <message>
        <source>EXITAPPLICATION</source>
        <translation>프로그램 종료</translation>
    </message>
    <message>
        <source>EXPORT_DIRECTORY</source>
        <translation>내보낼 위치</translation>
    </message>
    <message>
        <source>SELECT_DIRECTORY</source>
        <translation>경로 선택</translation>
    </message>
    <message>
        <source>UNIMPORT_IMAGES</source>
        <translation>가져오지 않음</translation>
    </message>
    <message>
        <source>MSG_WANTREMOVE</source>
        <translation>삭제하시겠습니까?</translation>
    </message>
    <message>
        <source>OPERATE_COMPELETE</source>
        <translation>작업을 완료했습니다!</translation>
    </message>
    <message>
        <source>QOR_VERSION</source>
        <translation>버전: </translation>
    </message>
    <message>
        <source>EXPORT_UNSELECT_IMAGE</source>
        <translation>먼저 사진을 선택해 주세요!</translation>
    </message>
    <message>
        <source>EXPORT_PARAMETERS_SET</source>
        <translation>내보내기 설정</translation>
    </message>
    <message>
        <source>PROPERTY_NAME</source>
        <translation>이름:</translation>
    </message>
    <message>
        <source>PROPERTY_FOLDER</source>
        <translation>폴더:</translation>
    </message>
    <message>
        <source>PROPERTY_TYPE</source>
        <translation>형식:</translation>
    </message>
    <message>
        <source>PROPERTY_SIZE</source>
        <translation>크기:</translation>
    </message>
    <message>
        <source>PROPERTY_BYTES</source>
        <translation>%1바이트</translation>
    </message>
    <message>
        <source>PROPERTY_DIMENSIONS</source>
        <translation>픽셀 크기:</translation>
    </message>
    <message>
        <source>PROPERTY_PIXELS</source>
        <translation>%1 x %2 픽셀</translation>
    </message>
    <message>
        <source>PROPERTY_DPI</source>
        <translation>DPI:</translation>
    </message>
    <message>
        <source>PROPERTY_DPI_NONE</source>
        <translation>저장되지 않음</translation>
    </message>
    <message>
        <source>PROPERTY_CREATED</source>
        <translation>만든 날짜:</translation>
    </message>
    <message>
        <source>PROPERTY_MODIFIED</source>
        <translation>수정한 날짜:</translation>
    </message>
    <message>
        <source>EXPORT_SUCCESS_SKIPPED</source>
        <translation>내보냈습니다. %1개 건너뜀: %2. 여시겠습니까?</translation>
    </message>
    <message>
        <source>EXPORT_SUCCESS_SKIPPED_MORE</source>
        <translation>내보냈습니다. %1개 건너뜀: %2 등. 여시겠습니까?</translation>
    </message>
</context>
<context>
    <name>frmMessageBox</name>
    <message>
        <source>MSG_INFO</source>
        <translation>알림</translation>
    </message>
    <message>
        <source>MSG_QUESTION</source>
        <translation>질문</translation>
    </message>
    <message>
        <source>MSG_WARNING</source>
        <translation>경고</translation>
    </message>
    <message>
        <source>MSG_WRONG</source>
        <translation>오류</translation>
    </message>
    <message>
        <source>MSG_WANTREMOVE</source>
        <translation>삭제하시겠습니까?</translation>
    </message>
    <message>
        <source>MSG_CONFIRM</source>
        <translation>확인</translation>
    </message>
    <message>
        <source>MSG_CANCAL</source>
        <translation>취소</translation>
    </message>
    <message>
        <source>MSG_COPY</source>
        <translation>복사</translation>
    </message>
    <message>
        <source>MSG_COPYSUCCESS</source>
        <translation>복사했습니다</translation>
    </message>
</context>
<context>
    <name>ExportSetDialog</name>
    <message>
        <source>SCALEDTYPE</source>
        <translation>크기 조정: </translation>
    </message>
    <message>
        <source>SCALEDTYPE_ORIG</source>
        <translation>원본</translation>
    </message>
    <message>
        <source>SCALEDTYPE_WIDTH</source>
        <translation>너비 고정</translation>
    </message>
    <message>
        <source>SCALEDTYPE_HEIGHT</source>
        <translation>높이 고정</translation>
    </message>
    <message>
        <source>SCALEDTYPE_DEFINE</source>
        <translation>사용자 지정</translation>
    </message>
    <message>
        <source>SCALEDW</source>
        <translation>너비(px): </translation>
    </message>
    <message>
        <source>SCALEDH</source>
        <translation>높이(px): </translation>
    </message>
    <message>
        <source>SCALEDWH</source>
        <translation>너비*높이(px): </translation>
    </message>
    <message>
        <source>WIDTH</source>
        <translation>너비</translation>
    </message>
    <message>
        <source>HEIGHT</source>
        <translation>높이</translation>
    </message>
    <message>
        <source>IMAGEQUALITY</source>
        <translation>품질: </translation>
    </message>
    <message>
        <source>IMAGEQUALITYBEST</source>
        <translation>최고</translation>
    </message>
    <message>
        <source>IMAGEQUALITYHIGH</source>
        <translation>높음</translation>
    </message>
    <message>
        <source>IMAGEQUALITYMEDIUM</source>
        <translation>보통</translation>
    </message>
    <message>
        <source>IMAGEQUALITYLOW</source>
        <translation>낮음</translation>
    </message>
    <message>
        <source>PDFPAGETYPE</source>
        <translation>용지 크기: </translation>
    </message>
    <message>
        <source>PDFPAGETYPEA3</source>
        <translation>A3</translation>
    </message>
    <message>
        <source>PDFPAGETYPEA4</source>
        <translation>A4</translation>
    </message>
    <message>
        <source>PDFPAGETYPE5</source>
        <translation>A5</translation>
    </message>
    <message>
        <source>PDFPAGELAYOUT</source>
        <translation>용지 방향: </translation>
    </message>
    <message>
        <source>PDFPAGELAYOUTPORTRAIT</source>
        <translation>세로</translation>
    </message>
    <message>
        <source>PDFPAGELAYOUTLANDSCAPE</source>
        <translation>가로</translation>
    </message>
    <message>
        <source>SAVE_PATH</source>
        <translation>내보낼 위치: </translation>
    </message>
    <message>
        <source>SELECT_PATH</source>
        <translation>경로 선택</translation>
    </message>
    <message>
        <source>EXPORT</source>
        <translation>확인</translation>
    </message>
</context>
<context>
    <name>VistolenDev</name>
    <message>
        <source>Rotate left</source>
        <translation>좌회전</translation>
    </message>
    <message>
        <source>Rotate right</source>
        <translation>오른쪽으로 회전</translation>
    </message>
    <message>
        <source>Enlarge image</source>
        <translation>이미지 확대</translation>
    </message>
    <message>
        <source>Reduce image</source>
        <translation>이미지 축소</translation>
    </message>
    <message>
        <source>Restore image</source>
        <translation>이미지 복원</translation>
    </message>
</context>
<context>
    <name>ClientSocket</name>
    <message>
        <source>Failed to read message from client!</source>
        <translation>클라이언트 메시지를 읽지 못했습니다!</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>&amp;clipboard</source>
        <comment>Default name of the tab that automatically stores new clipboard content</comment>
        <translation>클립보드(&amp;C)</translation>
    </message>
    <message>
        <source>&lt;HIDDEN&gt;</source>
        <comment>Label for hidden/secret clipboard content</comment>
        <translation>&lt;숨김&gt;</translation>
    </message>
    <message numerus="yes">
        <source>%1 (%n lines)</source>
        <comment>Label for multi-line text in clipboard</comment>
        <translation>
            <numerusform>%1(%n줄)</numerusform>
        </translation>
    </message>
    <message>
        <source>&lt;IMAGE&gt;</source>
        <comment>Label for image in clipboard</comment>
        <translation>&lt;이미지&gt;</translation>
    </message>
    <message>
        <source>&lt;FILES&gt;</source>
        <comment>Label for URLs/files in clipboard</comment>
        <translation>&lt;파일&gt;</translation>
    </message>
    <message>
        <source>&lt;EMPTY&gt;</source>
        <comment>Label for empty clipboard</comment>
        <translation>&lt;비어 있음&gt;</translation>
    </message>
    <message>
        <source>&lt;DATA&gt;</source>
        <comment>Label for data in clipboard</comment>
        <translation>&lt;데이터&gt;</translation>
    </message>
    <message>
        <source>Delete</source>
        <comment>Key to remove item or MIME</comment>
        <translation>삭제</translation>
    </message>
</context>
</TS>
