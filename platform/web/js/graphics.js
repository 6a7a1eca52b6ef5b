// The browser backend's glue for graphics.cpp: textures, drawing and text
// on the page's 2D canvas. Sampling is always nearest (the canvas is the
// screen's size; the page scales it), so pixel art stays sharp, rotated and
// scaled sprites included.
mergeInto(LibraryManager.library, {
  $WebGraphics__deps: ['$Web'],
  $WebGraphics: {
    context: null,
    textures: [],  // {picture, opaque}: the picture, and a copy without its transparency
    fonts: [],     // {css, size, ascent, lineSkip}
    // Texts drawn once into pictures of their own, by font, colour and
    // content, the least recently drawn forgotten first, so a text drawn
    // every frame is rasterized once, as the desktop's text cache does.
    texts: null,
    TextCacheSize: 96,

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
      var measure = WebGraphics.get();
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
      cached = {picture: picture, pad: pad};
      WebGraphics.texts.set(key, cached);
      if (WebGraphics.texts.size > WebGraphics.TextCacheSize) {
        WebGraphics.texts.delete(WebGraphics.texts.keys().next().value);
      }
      return cached;
    },

    colour: function(rgb) {
      return '#' + (0x1000000 + rgb).toString(16).substring(1);
    },
  },

  web_make_texture__deps: ['$WebGraphics'],
  web_make_texture: function(rgba, width, height, hasTransparency) {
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
    var context = WebGraphics.get();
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
    var context = WebGraphics.get();
    context.font = entry.css;
    return Math.round(context.measureText(UTF8ToString(text)).width);
  },

  web_draw_text__deps: ['$WebGraphics'],
  web_draw_text: function(font, x, y, text, rgb, mode, strength) {
    if (!WebGraphics.fonts[font]) return;
    var cached = WebGraphics.textPicture(font, UTF8ToString(text), rgb);
    var context = WebGraphics.get();
    WebGraphics.blend(context, mode, strength);
    context.drawImage(cached.picture, x - cached.pad, y);
  },
});
