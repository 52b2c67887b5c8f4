// The page's side of the browser window back end (window_web.cpp): the canvas, the button, the
// title and the copy of each frame to the canvas. Linked with --js-library.
mergeInto(LibraryManager.library, {
  $ExplosionsPage: {
    canvas: null, // the 600 x 580 canvas
    button: null, // the real <button> below it
    present: null, // copies one frame to the canvas: putImageData or a WebGL texture
    presentMs: 0, // time spent copying frames to the canvas, for the page's measurements
    presented: 0, // frames copied to the canvas
    titleMs: 0, // time spent setting the tab's title, likewise
    firstFrameMs: 0, // performance.now() when the first frame reached the canvas
    title: null, // the tab's title as last set
  },

  explosions_page_open__deps: ['$ExplosionsPage'],
  explosions_page_open: function (width, height) {
    const canvas = document.getElementById('screen');
    if (!canvas) return 0;
    if (window.explosionsLayout) {
      // The page scales and centres the block itself (web/index.html).
      window.explosionsBlock.width = width;
      window.explosionsBlock.height = height;
      window.explosionsLayout();
    } else {
      const block = document.getElementById('window');
      if (block) {
        block.style.width = width + 'px';
        block.style.height = height + 'px';
      }
    }
    ExplosionsPage.canvas = canvas;
    window.explosionsPage = ExplosionsPage; // read by the page's tests and measurements
    return 1;
  },

  explosions_page_button__deps: ['$ExplosionsPage'],
  explosions_page_button: function (x, y, width, height, text) {
    const button = document.getElementById('next');
    if (!button) return 0;
    button.textContent = UTF8ToString(text);
    if (window.explosionsLayout) {
      window.explosionsBlock.button = [x, y, width, height];
      window.explosionsLayout();
    } else {
      Object.assign(button.style, {
        left: x + 'px', top: y + 'px', width: width + 'px', height: height + 'px',
      });
    }
    if (!ExplosionsPage.button) {
      // Every click, by mouse, Space or Enter, is one press, queued until the next poll.
      button.addEventListener('click', () => _explosions_button_clicked());
    }
    button.disabled = false;
    // The keyboard reaches the button from the start: Space presses it before any click, and
    // on a screen too small for the page it stays reachable without scrolling to it.
    button.focus({ preventScroll: true });
    ExplosionsPage.button = button;
    return 1;
  },

  // The program calls this when its title's text changes (window_web.cpp); the tab's title
  // changes only when the text does, since a change costs the browser far more than the
  // comparison (a third of a millisecond and more).
  explosions_page_title__deps: ['$ExplosionsPage'],
  explosions_page_title: function (text) {
    const title = UTF8ToString(text);
    if (title !== ExplosionsPage.title) {
      const start = performance.now();
      ExplosionsPage.title = title;
      document.title = title;
      ExplosionsPage.titleMs += performance.now() - start;
    }
  },

  explosions_page_present__deps: ['$ExplosionsPage', '$explosionsPresenter'],
  explosions_page_present: function (rgba, width, height) {
    const page = ExplosionsPage;
    if (!page.canvas) return;
    if (!page.present) page.present = explosionsPresenter(page.canvas);
    const start = performance.now();
    page.present(rgba, width, height);
    const end = performance.now();
    page.presentMs += end - start;
    if (page.presented === 0) {
      page.firstFrameMs = end;
      // The first frame ends the loading indicator (a failure shown meanwhile stays).
      const status = document.getElementById('status');
      if (status && !window.explosionsFailure) status.hidden = true;
    }
    page.presented += 1;
  },

  explosions_page_close__deps: ['$ExplosionsPage'],
  explosions_page_close: function () {
    if (ExplosionsPage.button) ExplosionsPage.button.disabled = true;
  },

  // The way frames reach the canvas: a 2-D context's putImageData (the default), or with
  // ?present=webgl a texture drawn over the whole canvas. Both read the frame where the program
  // keeps it, in the WebAssembly memory, without a copy of their own; the view over it is made
  // again only when the frame moves or the memory grows (which replaces its buffer).
  $explosionsPresenter__deps: ['$explosionsWebGl'],
  $explosionsPresenter: function (canvas) {
    const wanted = new URLSearchParams(location.search).get('present');
    if (wanted === 'webgl') {
      const gl = canvas.getContext('webgl', { antialias: false, alpha: false });
      if (gl) {
        const draw = explosionsWebGl(gl);
        return (rgba, width, height) => draw(HEAPU8.subarray(rgba, rgba + width * height * 4), width, height);
      }
    }
    const context = canvas.getContext('2d', { alpha: false });
    let image = null;
    let at = [];
    return (rgba, width, height) => {
      if (at[0] !== HEAPU8.buffer || at[1] !== rgba || at[2] !== width || at[3] !== height) {
        at = [HEAPU8.buffer, rgba, width, height];
        image = new ImageData(new Uint8ClampedArray(HEAPU8.buffer, rgba, width * height * 4), width, height);
      }
      context.putImageData(image, 0, 0);
    };
  },

  $explosionsWebGl: function (gl) {
    const shader = (type, source) => {
      const s = gl.createShader(type);
      gl.shaderSource(s, source);
      gl.compileShader(s);
      return s;
    };
    const program = gl.createProgram();
    gl.attachShader(program, shader(gl.VERTEX_SHADER,
      'attribute vec2 p; varying vec2 t;' +
      'void main() { t = vec2(p.x * 0.5 + 0.5, 0.5 - p.y * 0.5); gl_Position = vec4(p, 0, 1); }'));
    gl.attachShader(program, shader(gl.FRAGMENT_SHADER,
      'precision mediump float; varying vec2 t; uniform sampler2D s;' +
      'void main() { gl_FragColor = vec4(texture2D(s, t).rgb, 1.0); }'));
    gl.linkProgram(program);
    gl.useProgram(program);
    gl.bindBuffer(gl.ARRAY_BUFFER, gl.createBuffer());
    gl.bufferData(gl.ARRAY_BUFFER, new Float32Array([-1, -1, 3, -1, -1, 3]), gl.STATIC_DRAW);
    const at = gl.getAttribLocation(program, 'p');
    gl.enableVertexAttribArray(at);
    gl.vertexAttribPointer(at, 2, gl.FLOAT, false, 0, 0);
    gl.bindTexture(gl.TEXTURE_2D, gl.createTexture());
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MIN_FILTER, gl.NEAREST);
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MAG_FILTER, gl.NEAREST);
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_WRAP_S, gl.CLAMP_TO_EDGE);
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_WRAP_T, gl.CLAMP_TO_EDGE);
    let size = '';
    return (bytes, width, height) => {
      if (size !== width + 'x' + height) {
        size = width + 'x' + height;
        gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA, width, height, 0, gl.RGBA, gl.UNSIGNED_BYTE,
          bytes);
      } else {
        gl.texSubImage2D(gl.TEXTURE_2D, 0, 0, 0, width, height, gl.RGBA, gl.UNSIGNED_BYTE, bytes);
      }
      gl.viewport(0, 0, width, height);
      gl.drawArrays(gl.TRIANGLES, 0, 3);
    };
  },

  // The test mode's trace: one JSON object per frame, as the recorder's --trace writes them.
  explosions_page_trace: function (line) {
    const text = UTF8ToString(line).trim();
    (window.explosionsTrace = window.explosionsTrace || []).push(JSON.parse(text));
  },

  // The script has run its last frame (or was refused: message is then not empty).
  explosions_page_finished: function (message) {
    const text = UTF8ToString(message);
    if (text) {
      window.explosionsError = text;
      console.error('explosions: ' + text);
      if (window.explosionsFail)
        window.explosionsFail('The press script in the address was refused: ' + text + '.');
    }
    window.explosionsDone = true;
  },

  // A hidden page runs no frames; the presses queued meanwhile are drained by the first frame
  // after it is shown again, and the frames go on one per animation frame, with no catch-up.
  explosions_page_watch_visibility__deps: ['emscripten_pause_main_loop',
    'emscripten_resume_main_loop'],
  explosions_page_watch_visibility: function () {
    const follow = () => {
      if (document.hidden) _emscripten_pause_main_loop();
      else _emscripten_resume_main_loop();
    };
    document.addEventListener('visibilitychange', follow);
    follow();
  },
});
