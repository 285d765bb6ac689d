// The reference for the client's start: a bare SDL2 window with an OpenGL 3.3 core context,
// opened as the client opens its own, cleared and shown once. It writes "[vp] first frame" on
// standard error after its first swap, the line the client writes (OM_DEBUG_LOG) once its own
// first frame is out, then waits to be killed. An argument WIDTHxHEIGHT sets the window's size
// (1280x800 without), for a reference of the same size as the window it is compared with.
#include <SDL.h>
#include <SDL_opengl.h>

#include <cstdio>

int main(int argc, char** argv) {
  int width = 1280, height = 800;
  if (argc > 1 && std::sscanf(argv[1], "%dx%d", &width, &height) != 2) return 2;
  SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11,wayland");
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
    std::fprintf(stderr, "SDL_Init: %s\n", SDL_GetError());
    return 1;
  }
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_Window* w = SDL_CreateWindow("bare", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, width, height,
                                   SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_HIDDEN);
  SDL_GLContext gl = w ? SDL_GL_CreateContext(w) : nullptr;
  if (!gl) {
    std::fprintf(stderr, "GL: %s\n", SDL_GetError());
    return 1;
  }
  SDL_GL_SetSwapInterval(0);
  SDL_ShowWindow(w);
  SDL_Event e;
  while (SDL_PollEvent(&e)) {
  }
  glViewport(0, 0, width, height);
  glClearColor(0.07f, 0.07f, 0.08f, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  SDL_GL_SwapWindow(w);
  std::fprintf(stderr, "[vp] first frame\n");
  std::fflush(stderr);
  while (SDL_WaitEvent(&e) && e.type != SDL_QUIT) {
  }
  SDL_GL_DeleteContext(gl);
  SDL_DestroyWindow(w);
  SDL_Quit();
  return 0;
}
