// The translation unit the libraries' precompiled standard headers are made with (cmake/Lumentra.cmake).
