# Sources of the SDK core's live-video side: frame queue, relay receiver,
# decoder, the play side of the play manager and the play entry points.
list(APPEND VYR_SDK_VIDEO_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/VyrService/Internal/CVyrQueueData.cpp
  ${CMAKE_CURRENT_LIST_DIR}/VyrService/Internal/ReceiveFromTcp.cpp
  ${CMAKE_CURRENT_LIST_DIR}/VyrService/Internal/VyrPicturePool.cpp
  ${CMAKE_CURRENT_LIST_DIR}/VyrService/Internal/CVYRH264Decode.cpp
  ${CMAKE_CURRENT_LIST_DIR}/VyrService/Internal/PlaySession.cpp
  ${CMAKE_CURRENT_LIST_DIR}/VyrService/Internal/CVyrPlayManagerPlay.cpp
  ${CMAKE_CURRENT_LIST_DIR}/VyrService/VyrSdkPlay.cpp
)
