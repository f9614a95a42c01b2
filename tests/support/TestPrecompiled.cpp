// The translation unit the test programs' precompiled GoogleTest header is made with (cmake/Lumentra.cmake).
