// The browser backend's glue for graphics.cpp: textures, drawing and text
// on the page's canvas. Sampling is always nearest (the canvas is the
// screen's size; the page scales it), so pixel art stays sharp, rotated and
// scaled sprites included.
//
// By default the program draws the frame in its own memory (frame.h) and
// the page puts it on the 2D canvas in one call when it is shown: a frame
// of play is a few hundred small pictures, and the canvas costs more for
// each call than for the pixels; the page only rasterizes texts, once each.
// With the page's ?draw=2d it draws one canvas call a picture; with
// ?draw=webgl it draws with WebGL: every picture a texture made once, a
// frame's draws gathered into as few GL draws as the changes of texture and
// blend allow (a page without WebGL draws in memory). Both keep to the
// same pictures, a level of blend rounding aside; neither is the default:
// measured in chromium without a GPU (bench/web), the canvas calls cost
// about twice the bare page and WebGL, drawn on the CPU there, ten times.
mergeInto(LibraryManager.library, {
  $WebGraphics__deps: ['$Web'],
  $WebGraphics: {
    context: null,
    gl: null,          // the WebGL drawing, once chosen (WebGraphics.choose)
    chosen: false,
    measureContext: null,
    textures: [],  // {picture, opaque}: the picture, and a copy without its transparency
    fonts: [],     // {css, size, ascent, lineSkip}
    // Texts drawn once into pictures of their own, by font, colour and
    // content, the least recently drawn forgotten first, so a text drawn
    // every frame is rasterized once, as the desktop's text cache does.
    texts: null,
    TextCacheSize: 96,

    // A 2D context of its own for measuring text, whichever draws.
    measure: function() {
      if (!WebGraphics.measureContext) {
        WebGraphics.measureContext = document.createElement('canvas').getContext('2d');
      }
      return WebGraphics.measureContext;
    },

    // In memory unless the page asks for canvas calls or WebGL (and has it).
    drawing: 'memory',
    choose: function() {
      if (WebGraphics.chosen) return;
      WebGraphics.chosen = true;
      var options = Module['spellrunOptions'] || {};
      if (options['draw'] === 'webgl') WebGraphics.gl = WebGraphics.glStart();
      WebGraphics.drawing = WebGraphics.gl ? 'webgl' : options['draw'] === '2d' ? '2d' : 'memory';
      Module['spellrunDrawing'] = WebGraphics.drawing;
      // What is drawn so far, on the canvas (the tests read it mid-frame).
      Module['spellrunFlushDrawing'] = WebGraphics.flush;
    },

    frame: null,  // the frame in memory: {pixels, width, height, cleared, image}

    // The frame in memory onto the canvas, through pixel data that looks
    // into the program's memory (made again only when the memory grows),
    // its rows still to be black made so.
    putFrame: function() {
      var f = WebGraphics.frame;
      for (var y = 0; y < f.height; y++) {
        if (!HEAPU8[f.cleared + y]) continue;
        HEAPU8[f.cleared + y] = 0;
        var row = (f.pixels >> 2) + y * f.width;
        HEAPU32.fill(0xFF000000, row, row + f.width);
      }
      if (!f.image || f.image.data.buffer !== HEAPU8.buffer) {
        f.image = new ImageData(new Uint8ClampedArray(HEAPU8.buffer, f.pixels, f.width * f.height * 4),
                                f.width, f.height);
      }
      WebGraphics.get().putImageData(f.image, 0, 0);
    },

    // A text rasterized for its coverage, on a canvas kept for reading.
    coverageCanvas: null,
    coverageOf: null,   // {font, text, data, width, height}
    MaxTextWidth: 4096,
    MaxTextHeight: 1024,
    rasterize: function(font, text) {
      var kept = WebGraphics.coverageOf;
      if (kept && kept.font === font && kept.text === text) return kept;
      var entry = WebGraphics.fonts[font];
      if (!entry) return null;
      if (!WebGraphics.coverageCanvas) WebGraphics.coverageCanvas = document.createElement('canvas');
      var canvas = WebGraphics.coverageCanvas;
      var context = canvas.getContext('2d', {willReadFrequently: true});
      context.font = entry.css;
      var pad = Math.ceil(entry.size / 4);
      var width = Math.min(WebGraphics.MaxTextWidth,
                           Math.max(1, Math.ceil(context.measureText(text).width) + 2 * pad));
      var height = Math.min(WebGraphics.MaxTextHeight, entry.lineSkip + pad);
      canvas.width = width;  // clears the canvas and its state
      canvas.height = height;
      context.font = entry.css;
      context.textBaseline = 'alphabetic';
      context.fillStyle = '#fff';
      context.fillText(text, pad, entry.ascent);
      WebGraphics.coverageOf = {font: font, text: text, width: width, height: height, pad: pad,
                                data: context.getImageData(0, 0, width, height).data};
      return WebGraphics.coverageOf;
    },

    glStart: function() {
      var gl = null;
      try {
        gl = Web.canvas.getContext('webgl', {alpha: false, antialias: false, depth: false,
                                             stencil: false, premultipliedAlpha: false,
                                             preserveDrawingBuffer: true});
      } catch (e) {
        gl = null;
      }
      if (!gl) return null;
      var compile = function(type, text) {
        var shader = gl.createShader(type);
        gl.shaderSource(shader, text);
        gl.compileShader(shader);
        return gl.getShaderParameter(shader, gl.COMPILE_STATUS) ? shader : null;
      };
      var vertex = compile(gl.VERTEX_SHADER,
          'attribute vec2 p; attribute vec2 t; attribute vec4 c; attribute float m;' +
          'uniform vec2 screen; varying vec2 vt; varying vec4 vc; varying float vm;' +
          'void main() { vt = t; vc = c; vm = m;' +
          '  gl_Position = vec4(p.x / screen.x * 2.0 - 1.0, 1.0 - p.y / screen.y * 2.0, 0.0, 1.0); }');
      // m: 0 the picture's alpha, 1 the picture made opaque, 2 a box of colour.
      var fragment = compile(gl.FRAGMENT_SHADER,
          'precision highp float; uniform sampler2D picture;' +
          'varying vec2 vt; varying vec4 vc; varying float vm;' +
          'void main() { if (vm > 1.5) { gl_FragColor = vc; return; }' +
          '  vec4 s = texture2D(picture, vt); if (vm > 0.5) s.a = 1.0;' +
          '  gl_FragColor = vec4(s.rgb, s.a * vc.a); }');
      if (!vertex || !fragment) return null;
      var program = gl.createProgram();
      gl.attachShader(program, vertex);
      gl.attachShader(program, fragment);
      gl.linkProgram(program);
      if (!gl.getProgramParameter(program, gl.LINK_STATUS)) return null;
      gl.useProgram(program);
      var buffer = gl.createBuffer();
      gl.bindBuffer(gl.ARRAY_BUFFER, buffer);
      var stride = WebGraphics.Floats * 4;
      [['p', 2, 0], ['t', 2, 2], ['c', 4, 4], ['m', 1, 8]].forEach(function(a) {
        var at = gl.getAttribLocation(program, a[0]);
        gl.enableVertexAttribArray(at);
        gl.vertexAttribPointer(at, a[1], gl.FLOAT, false, stride, a[2] * 4);
      });
      gl.uniform2f(gl.getUniformLocation(program, 'screen'), Web.canvas.width, Web.canvas.height);
      gl.uniform1i(gl.getUniformLocation(program, 'picture'), 0);
      gl.enable(gl.BLEND);
      gl.viewport(0, 0, Web.canvas.width, Web.canvas.height);
      WebGraphics.vertices = new Float32Array(WebGraphics.MaxQuads * 6 * WebGraphics.Floats);
      WebGraphics.quads = 0;
      WebGraphics.boundTexture = null;
      WebGraphics.blendNow = -1;
      WebGraphics.glCalls = 0;
      return gl;
    },
    Floats: 9,       // x, y, u, v, r, g, b, a, m
    MaxQuads: 8192,
    vertices: null,
    quads: 0,
    boundTexture: null,  // the texture of the gathered quads
    blendNow: -1,        // 0 source over, 1 additive
    glCalls: 0,

    glTexture: function(pixels, width, height) {
      var gl = WebGraphics.gl;
      var texture = gl.createTexture();
      gl.bindTexture(gl.TEXTURE_2D, texture);
      gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MIN_FILTER, gl.NEAREST);
      gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MAG_FILTER, gl.NEAREST);
      gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_WRAP_S, gl.CLAMP_TO_EDGE);
      gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_WRAP_T, gl.CLAMP_TO_EDGE);
      if (width !== undefined) {
        gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA, width, height, 0, gl.RGBA, gl.UNSIGNED_BYTE, pixels);
      } else {
        gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA, gl.RGBA, gl.UNSIGNED_BYTE, pixels);
      }
      WebGraphics.boundTexture = null;
      return texture;
    },

    // Draws what was gathered, or the frame in memory.
    flush: function() {
      if (WebGraphics.frame) {
        WebGraphics.putFrame();
        return;
      }
      var gl = WebGraphics.gl;
      if (!gl || WebGraphics.quads === 0) return;
      gl.bufferData(gl.ARRAY_BUFFER, WebGraphics.vertices.subarray(0, WebGraphics.quads * 6 * WebGraphics.Floats),
                    gl.STREAM_DRAW);
      gl.drawArrays(gl.TRIANGLES, 0, WebGraphics.quads * 6);
      WebGraphics.glCalls++;
      WebGraphics.quads = 0;
    },

    // Gathers a quad: corners (x, y) with texture places (u, v), one
    // colour, a shading mode, drawn with `texture` (null: any) and a blend.
    quad: function(texture, blend, corners, colour, shade) {
      var gl = WebGraphics.gl;
      if ((texture && texture !== WebGraphics.boundTexture) || blend !== WebGraphics.blendNow ||
          WebGraphics.quads >= WebGraphics.MaxQuads) {
        WebGraphics.flush();
        if (texture && texture !== WebGraphics.boundTexture) {
          gl.bindTexture(gl.TEXTURE_2D, texture);
          WebGraphics.boundTexture = texture;
        }
        if (blend !== WebGraphics.blendNow) {
          gl.blendFunc(gl.SRC_ALPHA, blend === 1 ? gl.ONE : gl.ONE_MINUS_SRC_ALPHA);
          WebGraphics.blendNow = blend;
        }
      }
      var v = WebGraphics.vertices, at = WebGraphics.quads * 6 * WebGraphics.Floats;
      // Two triangles: corners 0 1 2 and 0 2 3.
      var order = [0, 1, 2, 0, 2, 3];
      for (var i = 0; i < 6; i++) {
        var c = corners[order[i]];
        v[at++] = c[0]; v[at++] = c[1]; v[at++] = c[2]; v[at++] = c[3];
        v[at++] = colour[0]; v[at++] = colour[1]; v[at++] = colour[2]; v[at++] = colour[3];
        v[at++] = shade;
      }
      WebGraphics.quads++;
    },

    // The 2D canvas's picture draw, as GL quads.
    glImage: function(entry, sx, sy, sw, sh, dx, dy, dw, dh, angle, mirror, mode, strength, opaque) {
      var w = entry.width, h = entry.height;
      var u0 = sx / w, v0 = sy / h, u1 = (sx + sw) / w, v1 = (sy + sh) / h;
      if (mirror) {
        var swap = u0;
        u0 = u1;
        u1 = swap;
      }
      var corners;
      if (angle === 0) {
        corners = [[dx, dy, u0, v0], [dx + dw, dy, u1, v0], [dx + dw, dy + dh, u1, v1],
                   [dx, dy + dh, u0, v1]];
      } else {
        var cx = dx + dw / 2, cy = dy + dh / 2, cos = Math.cos(angle), sin = Math.sin(angle);
        var at = function(x, y, u, v) { return [cx + x * cos - y * sin, cy + x * sin + y * cos, u, v]; };
        corners = [at(-dw / 2, -dh / 2, u0, v0), at(dw / 2, -dh / 2, u1, v0),
                   at(dw / 2, dh / 2, u1, v1), at(-dw / 2, dh / 2, u0, v1)];
      }
      var alpha = mode === 1 || mode === 2 ? strength / 255 : 1;
      WebGraphics.quad(entry.texture, mode === 2 ? 1 : 0, corners, [1, 1, 1, alpha], opaque ? 1 : 0);
    },

    glBox: function(x, y, width, height, rgb, mode, strength) {
      var alpha = mode === 1 || mode === 2 ? strength / 255 : 1;
      var colour = [(rgb >> 16 & 255) / 255, (rgb >> 8 & 255) / 255, (rgb & 255) / 255, alpha];
      WebGraphics.quad(null, mode === 2 ? 1 : 0, [[x, y, 0, 0], [x + width, y, 0, 0],
                       [x + width, y + height, 0, 0], [x, y + height, 0, 0]], colour, 2);
    },

    get: function() {
      if (!WebGraphics.context) {
        var context = Web.canvas.getContext('2d', {alpha: false});
        context.imageSmoothingEnabled = false;
        WebGraphics.context = context;
      }
      return WebGraphics.context;
    },

    pictureOf: function(rgba, width, height) {
      var picture = document.createElement('canvas');
      picture.width = width;
      picture.height = height;
      picture.getContext('2d').putImageData(new ImageData(rgba, width, height), 0, 0);
      return picture;
    },

    // The blend of the next draw: the desktop's alpha and additive modes
    // are the canvas's source-over and lighter, scaled by the strength.
    blend: function(context, mode, strength) {
      context.globalCompositeOperation = mode === 2 ? 'lighter' : 'source-over';
      context.globalAlpha = mode === 1 || mode === 2 ? strength / 255 : 1;
    },

    // The picture of a text: transparent but for the text, which begins
    // `pad` pixels in (room for glyphs that reach left of their origin).
    textPicture: function(font, text, rgb) {
      if (!WebGraphics.texts) WebGraphics.texts = new Map();
      var key = font + ' ' + rgb + ' ' + text;
      var cached = WebGraphics.texts.get(key);
      if (cached) {
        WebGraphics.texts.delete(key);
        WebGraphics.texts.set(key, cached);
        return cached;
      }
      var entry = WebGraphics.fonts[font];
      var measure = WebGraphics.measure();
      measure.font = entry.css;
      var pad = Math.ceil(entry.size / 4);
      var picture = document.createElement('canvas');
      picture.width = Math.max(1, Math.ceil(measure.measureText(text).width) + 2 * pad);
      picture.height = entry.lineSkip + pad;
      var context = picture.getContext('2d');
      context.font = entry.css;
      context.textBaseline = 'alphabetic';
      context.fillStyle = WebGraphics.colour(rgb);
      context.fillText(text, pad, entry.ascent);
      cached = {picture: picture, pad: pad, width: picture.width, height: picture.height,
                texture: WebGraphics.gl ? WebGraphics.glTexture(picture) : null};
      WebGraphics.texts.set(key, cached);
      if (WebGraphics.texts.size > WebGraphics.TextCacheSize) {
        var oldest = WebGraphics.texts.keys().next().value;
        var old = WebGraphics.texts.get(oldest);
        if (old.texture) {
          WebGraphics.flush();  // the gathered quads may still use it
          WebGraphics.gl.deleteTexture(old.texture);
          if (WebGraphics.boundTexture === old.texture) WebGraphics.boundTexture = null;
        }
        WebGraphics.texts.delete(oldest);
      }
      return cached;
    },

    colour: function(rgb) {
      return '#' + (0x1000000 + rgb).toString(16).substring(1);
    },
  },

  web_drawing__deps: ['$WebGraphics'],
  web_drawing: function() {
    WebGraphics.choose();
    return {'memory': 0, '2d': 1, 'webgl': 2}[WebGraphics.drawing];
  },

  web_canvas_size__deps: ['$Web'],
  web_canvas_size: function(width, height) {
    HEAP32[width >> 2] = Web.canvas.width;
    HEAP32[height >> 2] = Web.canvas.height;
  },

  web_set_frame__deps: ['$WebGraphics'],
  web_set_frame: function(pixels, width, height, cleared) {
    WebGraphics.frame = pixels ? {pixels: pixels, width: width, height: height, cleared: cleared,
                                  image: null} : null;
    if (!pixels && WebGraphics.drawing === 'memory') {
      WebGraphics.drawing = '2d';  // the program could not have the frame's memory
      Module['spellrunDrawing'] = '2d';
    }
  },

  web_text_size__deps: ['$WebGraphics'],
  web_text_size: function(font, text, measured) {
    var kept = WebGraphics.rasterize(font, UTF8ToString(text));
    HEAP32[(measured >> 2) + 0] = kept ? kept.width : 0;
    HEAP32[(measured >> 2) + 1] = kept ? kept.height : 0;
    HEAP32[(measured >> 2) + 2] = kept ? kept.pad : 0;
  },

  web_text_coverage__deps: ['$WebGraphics'],
  web_text_coverage: function(font, text, coverage, width, height) {
    var kept = WebGraphics.rasterize(font, UTF8ToString(text));
    if (!kept || kept.width !== width || kept.height !== height) {
      HEAPU8.fill(0, coverage, coverage + width * height);
      return;
    }
    var data = kept.data;
    for (var i = 0, n = width * height; i < n; i++) HEAPU8[coverage + i] = data[4 * i + 3];
  },

  web_make_texture__deps: ['$WebGraphics'],
  web_make_texture: function(rgba, width, height, hasTransparency) {
    WebGraphics.choose();
    if (WebGraphics.gl) {
      var pixels = HEAPU8.subarray(rgba, rgba + width * height * 4);
      WebGraphics.textures.push({texture: WebGraphics.glTexture(pixels, width, height), width: width,
                                 height: height});
      return WebGraphics.textures.length - 1;
    }
    var bytes = HEAPU8.slice(rgba, rgba + width * height * 4);
    var texture = {picture: WebGraphics.pictureOf(new Uint8ClampedArray(bytes.buffer), width, height),
                   opaque: null};
    if (hasTransparency) {
      var opaque = new Uint8ClampedArray(bytes.buffer.slice(0));
      for (var i = 3; i < opaque.length; i += 4) opaque[i] = 255;
      texture.opaque = WebGraphics.pictureOf(opaque, width, height);
    }
    WebGraphics.textures.push(texture);
    return WebGraphics.textures.length - 1;
  },

  web_clear__deps: ['$WebGraphics'],
  web_clear: function() {
    WebGraphics.choose();
    var gl = WebGraphics.gl;
    if (gl) {
      WebGraphics.quads = 0;
      gl.clearColor(0, 0, 0, 1);
      gl.clear(gl.COLOR_BUFFER_BIT);
      return;
    }
    var context = WebGraphics.get();
    context.setTransform(1, 0, 0, 1, 0, 0);
    context.globalCompositeOperation = 'source-over';
    context.globalAlpha = 1;
    context.fillStyle = '#000';
    context.fillRect(0, 0, Web.canvas.width, Web.canvas.height);
  },

  web_draw_image__deps: ['$WebGraphics'],
  web_draw_image: function(texture, sx, sy, sw, sh, dx, dy, dw, dh, angle, mirror, mode, strength,
                           opaque) {
    var entry = WebGraphics.textures[texture];
    if (!entry) return;
    if (WebGraphics.gl) {
      WebGraphics.glImage(entry, sx, sy, sw, sh, dx, dy, dw, dh, angle, mirror, mode, strength, opaque);
      return;
    }
    var context = WebGraphics.get();
    var picture = opaque && entry.opaque ? entry.opaque : entry.picture;
    WebGraphics.blend(context, mode, strength);
    if (angle === 0 && !mirror) {
      context.drawImage(picture, sx, sy, sw, sh, dx, dy, dw, dh);
      return;
    }
    context.setTransform(1, 0, 0, 1, dx + dw / 2, dy + dh / 2);
    context.rotate(angle);
    if (mirror) context.scale(-1, 1);
    context.drawImage(picture, sx, sy, sw, sh, -dw / 2, -dh / 2, dw, dh);
    context.setTransform(1, 0, 0, 1, 0, 0);
  },

  web_fill_box__deps: ['$WebGraphics'],
  web_fill_box: function(x, y, width, height, rgb, mode, strength, filled) {
    if (WebGraphics.gl) {
      if (filled || width <= 2 || height <= 2) {
        WebGraphics.glBox(x, y, width, height, rgb, mode, strength);
      } else {
        WebGraphics.glBox(x, y, width, 1, rgb, mode, strength);
        WebGraphics.glBox(x, y + height - 1, width, 1, rgb, mode, strength);
        WebGraphics.glBox(x, y + 1, 1, height - 2, rgb, mode, strength);
        WebGraphics.glBox(x + width - 1, y + 1, 1, height - 2, rgb, mode, strength);
      }
      return;
    }
    var context = WebGraphics.get();
    WebGraphics.blend(context, mode, strength);
    context.fillStyle = WebGraphics.colour(rgb);
    if (filled || width <= 2 || height <= 2) {
      context.fillRect(x, y, width, height);
      return;
    }
    // An outline one pixel wide, inside the box, each pixel drawn once.
    context.fillRect(x, y, width, 1);
    context.fillRect(x, y + height - 1, width, 1);
    context.fillRect(x, y + 1, 1, height - 2);
    context.fillRect(x + width - 1, y + 1, 1, height - 2);
  },

  // SDL_ttf's placement: the top of the line at y, the baseline one ascent
  // (rounded up to a whole pixel) below it.
  web_make_font__deps: ['$WebGraphics'],
  web_make_font: function(size, bold, italic) {
    var context = WebGraphics.measure();
    var css = (italic ? 'italic ' : '') + (bold ? 'bold ' : '') + size +
              'px "VL Gothic", "VL Gothic Whole"';
    context.font = css;
    var metrics = context.measureText('Xキ');
    // Measured against the desktop: FreeType's hinted glyphs sit one pixel
    // below a baseline at the face's rounded ascent.
    var ascent = Math.ceil(metrics.fontBoundingBoxAscent) + 1;
    var descent = Math.ceil(metrics.fontBoundingBoxDescent);
    WebGraphics.fonts.push({css: css, size: size, ascent: ascent, lineSkip: ascent + descent});
    return WebGraphics.fonts.length - 1;
  },

  web_font_line_skip__deps: ['$WebGraphics'],
  web_font_line_skip: function(font) {
    var entry = WebGraphics.fonts[font];
    return entry ? entry.lineSkip : 16;
  },

  // As wide as the text's picture is drawn, its margins aside.
  web_text_width__deps: ['$WebGraphics'],
  web_text_width: function(font, text) {
    var entry = WebGraphics.fonts[font];
    if (!entry) return 0;
    var context = WebGraphics.measure();
    context.font = entry.css;
    return Math.round(context.measureText(UTF8ToString(text)).width);
  },

  web_draw_text__deps: ['$WebGraphics'],
  web_draw_text: function(font, x, y, text, rgb, mode, strength) {
    if (!WebGraphics.fonts[font]) return;
    var cached = WebGraphics.textPicture(font, UTF8ToString(text), rgb);
    if (WebGraphics.gl) {
      WebGraphics.glImage(cached, 0, 0, cached.width, cached.height, x - cached.pad, y, cached.width,
                          cached.height, 0, 0, mode, strength, 0);
      return;
    }
    var context = WebGraphics.get();
    WebGraphics.blend(context, mode, strength);
    context.drawImage(cached.picture, x - cached.pad, y);
  },

  // The frame is finished: what was gathered is drawn.
  web_flush_drawing__deps: ['$WebGraphics'],
  web_flush_drawing: function() { WebGraphics.flush(); },
});
