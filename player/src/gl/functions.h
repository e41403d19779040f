// The OpenGL 3.3 core functions the player calls (the picture's output and the shader presets'
// filter chain), looked up once through the context's own loader (SDL's or EGL's), so nothing
// depends on what libGL happens to export.
#pragma once

#include <GL/glcorearb.h>

namespace vt::retro_player::gl {

// The single list behind both the fields and the loading code in Functions: each row gives a
// pointer type from glcorearb.h and the function's name without its "gl" prefix. Adding a row is
// enough to declare and load another function. The type has to belong to the name, because the
// cast in load accepts a mismatched pair and the call would then use the wrong signature. Every
// row but the last ends in a backslash, and a // comment inside the list would swallow the rows
// after it.
#define VT_GL_FUNCTIONS(X)                                                                         \
    X(PFNGLGETERRORPROC, GetError)                                                                 \
    X(PFNGLGETSTRINGPROC, GetString)                                                               \
    X(PFNGLGETINTEGERVPROC, GetIntegerv)                                                           \
    X(PFNGLVIEWPORTPROC, Viewport)                                                                 \
    X(PFNGLSCISSORPROC, Scissor)                                                                   \
    X(PFNGLCLEARCOLORPROC, ClearColor)                                                             \
    X(PFNGLCLEARPROC, Clear)                                                                       \
    X(PFNGLENABLEPROC, Enable)                                                                     \
    X(PFNGLDISABLEPROC, Disable)                                                                   \
    X(PFNGLBLENDFUNCSEPARATEPROC, BlendFuncSeparate)                                               \
    X(PFNGLBLENDEQUATIONPROC, BlendEquation)                                                       \
    X(PFNGLPIXELSTOREIPROC, PixelStorei)                                                           \
    X(PFNGLREADPIXELSPROC, ReadPixels)                                                             \
    X(PFNGLFINISHPROC, Finish)                                                                     \
    X(PFNGLFLUSHPROC, Flush)                                                                       \
    X(PFNGLGENTEXTURESPROC, GenTextures)                                                           \
    X(PFNGLDELETETEXTURESPROC, DeleteTextures)                                                     \
    X(PFNGLBINDTEXTUREPROC, BindTexture)                                                           \
    X(PFNGLACTIVETEXTUREPROC, ActiveTexture)                                                       \
    X(PFNGLTEXIMAGE2DPROC, TexImage2D)                                                             \
    X(PFNGLTEXSUBIMAGE2DPROC, TexSubImage2D)                                                       \
    X(PFNGLTEXPARAMETERIPROC, TexParameteri)                                                       \
    X(PFNGLGENSAMPLERSPROC, GenSamplers)                                                           \
    X(PFNGLDELETESAMPLERSPROC, DeleteSamplers)                                                     \
    X(PFNGLBINDSAMPLERPROC, BindSampler)                                                           \
    X(PFNGLSAMPLERPARAMETERIPROC, SamplerParameteri)                                               \
    X(PFNGLCREATESHADERPROC, CreateShader)                                                         \
    X(PFNGLSHADERSOURCEPROC, ShaderSource)                                                         \
    X(PFNGLCOMPILESHADERPROC, CompileShader)                                                       \
    X(PFNGLGETSHADERIVPROC, GetShaderiv)                                                           \
    X(PFNGLGETSHADERINFOLOGPROC, GetShaderInfoLog)                                                 \
    X(PFNGLDELETESHADERPROC, DeleteShader)                                                         \
    X(PFNGLCREATEPROGRAMPROC, CreateProgram)                                                       \
    X(PFNGLATTACHSHADERPROC, AttachShader)                                                         \
    X(PFNGLLINKPROGRAMPROC, LinkProgram)                                                           \
    X(PFNGLGETPROGRAMIVPROC, GetProgramiv)                                                         \
    X(PFNGLGETPROGRAMINFOLOGPROC, GetProgramInfoLog)                                               \
    X(PFNGLDELETEPROGRAMPROC, DeleteProgram)                                                       \
    X(PFNGLUSEPROGRAMPROC, UseProgram)                                                             \
    X(PFNGLGETUNIFORMLOCATIONPROC, GetUniformLocation)                                             \
    X(PFNGLUNIFORM1IPROC, Uniform1i)                                                               \
    X(PFNGLUNIFORM4FPROC, Uniform4f)                                                               \
    X(PFNGLGENVERTEXARRAYSPROC, GenVertexArrays)                                                   \
    X(PFNGLDELETEVERTEXARRAYSPROC, DeleteVertexArrays)                                             \
    X(PFNGLBINDVERTEXARRAYPROC, BindVertexArray)                                                   \
    X(PFNGLDRAWARRAYSPROC, DrawArrays)                                                             \
    X(PFNGLBINDFRAMEBUFFERPROC, BindFramebuffer)                                                   \
    X(PFNGLFENCESYNCPROC, FenceSync)                                                               \
    X(PFNGLCLIENTWAITSYNCPROC, ClientWaitSync)                                                     \
    X(PFNGLDELETESYNCPROC, DeleteSync)                                                             \
    X(PFNGLGENERATEMIPMAPPROC, GenerateMipmap)                                                     \
    X(PFNGLGENFRAMEBUFFERSPROC, GenFramebuffers)                                                   \
    X(PFNGLDELETEFRAMEBUFFERSPROC, DeleteFramebuffers)                                             \
    X(PFNGLFRAMEBUFFERTEXTURE2DPROC, FramebufferTexture2D)                                         \
    X(PFNGLCHECKFRAMEBUFFERSTATUSPROC, CheckFramebufferStatus)                                     \
    X(PFNGLBLITFRAMEBUFFERPROC, BlitFramebuffer)                                                   \
    X(PFNGLGETACTIVEUNIFORMPROC, GetActiveUniform)                                                 \
    X(PFNGLUNIFORM1UIPROC, Uniform1ui)                                                             \
    X(PFNGLUNIFORM1FPROC, Uniform1f)                                                               \
    X(PFNGLUNIFORMMATRIX4FVPROC, UniformMatrix4fv)                                                 \
    X(PFNGLGENBUFFERSPROC, GenBuffers)                                                             \
    X(PFNGLDELETEBUFFERSPROC, DeleteBuffers)                                                       \
    X(PFNGLBINDBUFFERPROC, BindBuffer)                                                             \
    X(PFNGLBUFFERDATAPROC, BufferData)                                                             \
    X(PFNGLVERTEXATTRIBPOINTERPROC, VertexAttribPointer)                                           \
    X(PFNGLENABLEVERTEXATTRIBARRAYPROC, EnableVertexAttribArray)

// A plain table of function pointers, all null until load fills them. Calling through a member is
// valid only once load has returned null, since a null pointer can't be called. The struct owns
// nothing: copying it copies the addresses, and destroying it releases nothing in OpenGL. The
// addresses are the ones the given lookup returned, so they are meant for the context that loader
// serves.
struct Functions {
// The row X(PFNGLVIEWPORTPROC, Viewport) becomes the field PFNGLVIEWPORTPROC Viewport = nullptr;
// and is then called as gl.Viewport(...) on an object named gl. The helper macro is undefined
// right after its use, so it does not leak into the files that include this header.
#define VT_GL_MEMBER(type, name) type name = nullptr;
    // No semicolon follows, because each expanded row brings its own. The fields are declared in
    // the order of the list.
    VT_GL_FUNCTIONS(VT_GL_MEMBER)
#undef VT_GL_MEMBER

    // Every function through `lookup` ("glViewport" ...); the name of the first missing one, or
    // null when all were found.
    const char* load(void* (*lookup)(const char*)) {
// #name turns the row's name into text and the neighbouring literals join, so Viewport is looked
// up as "glViewport". The cast is needed because lookup returns void*, which does not convert to a
// function pointer by itself. The return leaves load itself, not just the macro, so this expansion
// fits only a function returning const char*. The name handed back is a string literal: it stays
// valid for the whole run and must not be freed.
#define VT_GL_LOAD(type, name)                                                                     \
    name = reinterpret_cast<type>(lookup("gl" #name));                                             \
    if (!name) return "gl" #name;
        // Expands to one lookup and one check for each row, in list order, and stops at the first
        // null. If glScissor were missing, GetError to Viewport would be set, Scissor would be
        // null and the later members would keep their earlier values, null in a fresh object. A
        // table whose load failed is thus only partly filled. Null is the only sign of absence
        // tested, so a loader that answers an unknown name with a non-null address passes this
        // check. Calling load again looks everything up anew and overwrites the members.
        VT_GL_FUNCTIONS(VT_GL_LOAD)
#undef VT_GL_LOAD
        return nullptr;
    }
};

} // namespace vt::retro_player::gl
