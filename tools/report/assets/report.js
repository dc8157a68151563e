(function () {
  'use strict';
  var SVG = 'http://www.w3.org/2000/svg';
  var W = 480, H = 320, L = 64, T = 40, R = 16, B = 16, AW = W - L - R, AH = H - T - B;
  var STEEPEST = 8;  // sides beyond 1 : 8 are drawn at 1 : 8, so that both stay visible
  var COLOURS = {}, style = getComputedStyle(document.documentElement);
  ['start', 'player', 'opponent', 'gone', 'frame'].forEach(function (name) {
    COLOURS[name] = style.getPropertyValue('--' + name).trim();
  });
  var viewers = {}, current = null, timer = null;

  function svg(name, attributes, text) {
    var element = document.createElementNS(SVG, name);
    for (var key in attributes) element.setAttribute(key, attributes[key]);
    if (text !== undefined) element.textContent = text;
    return element;
  }
  function html(name, className, text) {
    var element = document.createElement(name);
    if (className) element.className = className;
    if (text !== undefined) element.textContent = text;
    return element;
  }
  function number(item, name) { return Number(item.getAttribute('data-' + name)); }
  function by(x, y) { return x + ' by ' + y; }

  // The box a rectangle of X by Y is drawn in, centred in the frame.
  function fit(x, y) {
    var ratio = Math.min(STEEPEST, Math.max(1 / STEEPEST, x / y));
    var w = Math.min(AW, AH * ratio), h = w / ratio;
    return {x: L + (AW - w) / 2, y: T + (AH - h) / 2, w: w, h: h, toScale: ratio === x / y};
  }
  function box(picture, area, fill, className, extra) {
    var attributes = {x: area.x, y: area.y, width: area.w, height: area.h, fill: fill, 'class': className};
    for (var key in extra) attributes[key] = extra[key];
    picture.appendChild(svg('rect', attributes));
  }
  function inside(picture, area, text) {
    picture.appendChild(svg('text', {x: area.x + area.w / 2, y: area.y + area.h / 2 + 5, 'text-anchor': 'middle',
                                     'class': 'inside'}, text));
  }

  function draw(viewer, item) {
    var picture = viewer.picture;
    while (picture.firstChild) picture.removeChild(picture.firstChild);
    box(picture, {x: 0, y: 0, w: W, h: H}, COLOURS.frame, 'frame');
    var start = item.classList.contains('start');
    var px = number(item, start ? 'x' : 'px'), py = number(item, start ? 'y' : 'py');
    var whole = fit(px, py);
    picture.appendChild(svg('text', {x: whole.x + whole.w / 2, y: whole.y - 10, 'text-anchor': 'middle'}, 'x = ' + px));
    var cx = whole.x - 10, cy = whole.y + whole.h / 2;
    picture.appendChild(svg('text', {x: cx, y: cy, 'text-anchor': 'middle', transform: 'rotate(-90 ' + cx + ' ' + cy + ')'},
                            'y = ' + py));
    if (start) {
      box(picture, whole, COLOURS.start, 'piece kept', {'data-x': px, 'data-y': py});
      inside(picture, whole, by(px, py));
    } else {
      var vertical = item.getAttribute('data-dir') === 'vertical', position = number(item, 'pos');
      var side = vertical ? px : py, length = vertical ? whole.w : whole.h;
      // Where the cut falls, kept 3 pixels off the edges so that a cut at 1 of a billion shows.
      var at = Math.min(length - 3, Math.max(3, length * position / side));
      var first = vertical ? {x: whole.x, y: whole.y, w: at, h: whole.h} : {x: whole.x, y: whole.y, w: whole.w, h: at};
      var second = vertical ? {x: whole.x + at, y: whole.y, w: whole.w - at, h: whole.h}
                            : {x: whole.x, y: whole.y + at, w: whole.w, h: whole.h - at};
      var firstStays = position >= side - position;
      var who = item.classList.contains('player') ? 'player' : 'opponent';
      box(picture, firstStays ? second : first, COLOURS.gone, 'piece gone');
      var kept = firstStays ? first : second;
      box(picture, kept, COLOURS[who], 'piece kept ' + who, {'data-x': number(item, 'x'), 'data-y': number(item, 'y')});
      inside(picture, kept, by(number(item, 'x'), number(item, 'y')));
      var line = vertical ? {x1: whole.x + at, y1: whole.y - 4, x2: whole.x + at, y2: whole.y + whole.h + 4}
                          : {x1: whole.x - 4, y1: whole.y + at, x2: whole.x + whole.w + 4, y2: whole.y + at};
      line.stroke = '#0f172a'; line['stroke-width'] = 2; line['stroke-dasharray'] = '6 3'; line['class'] = 'cut';
      picture.appendChild(svg('line', line));
    }
    box(picture, whole, 'none', 'outline', {stroke: '#0f172a', 'stroke-width': 1});
    return whole.toScale;
  }

  // The ending, in the picture's corner at the last step.
  function badge(viewer) {
    var group = svg('g', {'class': 'badge ' + viewer.kind});
    var label = svg('text', {x: 16, y: 25}, viewer.label);
    group.appendChild(svg('rect', {x: 8, y: 8, width: 16 + 8 * viewer.label.length, height: 24, rx: 4}));
    group.appendChild(label);
    viewer.picture.appendChild(group);
  }

  function describe(item, toScale) {
    if (item.classList.contains('start'))
      return 'Start: ' + by(number(item, 'x'), number(item, 'y')) + '.' + (toScale ? '' : ' (Drawn at 1 : 8.)');
    var vertical = item.getAttribute('data-dir') === 'vertical', position = number(item, 'pos');
    var side = vertical ? number(item, 'px') : number(item, 'py');
    var piece = position >= side - position ? (vertical ? 'left' : 'top') : (vertical ? 'right' : 'bottom');
    var who = item.classList.contains('player') ? 'The player' : 'The opponent';
    return 'Cut ' + number(item, 'cut') + ': ' + who + ' cut(' + item.getAttribute('data-dir') + ', ' + position +
           ') on ' + by(number(item, 'px'), number(item, 'py')) + '; the ' + piece + ' piece, ' +
           by(number(item, 'x'), number(item, 'y')) + ', stays.' + (toScale ? '' : ' (Drawn at 1 : 8.)');
  }

  function logLines(game) {
    var lines = [];
    var blocks = game.querySelectorAll('pre.log');
    for (var i = 0; i < blocks.length; i++) {
      var first = number(blocks[i], 'first'), text = blocks[i].textContent.split('\n');
      for (var j = 0; j + 1 < text.length; j++) lines[first + j] = text[j];
    }
    return lines;
  }

  function showLog(viewer, item) {
    var around = viewer.around, at = number(item, 'line');
    while (around.firstChild) around.removeChild(around.firstChild);
    if (at < 0 || viewer.lines[at] === undefined) {
      around.textContent = 'This step is not in the part of the call log that was kept.';
      return;
    }
    for (var i = Math.max(0, at - 5); i <= at + 5; i++) {
      if (viewer.lines[i] === undefined) continue;
      var text = viewer.lines[i] + '\n';
      around.appendChild(i === at ? html('mark', '', text) : document.createTextNode(text));
    }
  }

  function show(viewer, step) {
    var steps = viewer.steps, k = Math.max(0, Math.min(steps.length - 1, step));
    var item = steps[k], last = k === steps.length - 1;
    viewer.k = k;
    for (var i = 0; i < steps.length; i++) steps[i].classList.toggle('current', i === k);
    var toScale = draw(viewer, item);
    var at = viewer.element;
    at.setAttribute('data-step', k);
    at.setAttribute('data-steps', steps.length);
    at.setAttribute('data-x', number(item, 'x'));
    at.setAttribute('data-y', number(item, 'y'));
    at.setAttribute('data-who', item.classList.contains('start') ? 'start' : item.classList.contains('player') ? 'player' : 'opponent');
    var previous = item.previousElementSibling, skipped = previous && previous.classList.contains('gap');
    var unrecorded = number(viewer.game, 'unrecorded');
    viewer.position.textContent = 'Step ' + k + ' of ' + (steps.length - 1) +
        (skipped ? ' (after ' + number(previous, 'skipped') + ' cuts not shown)' : '') +
        (last && unrecorded > 0 ? '; the game went on for ' + unrecorded + ' cuts that the manager did not record' : '');
    viewer.caption.textContent = describe(item, toScale);
    viewer.ending.textContent = '';
    if (last) {
      badge(viewer);
      at.setAttribute('data-ending', viewer.kind);
      viewer.ending.appendChild(html('span', 'ending ' + viewer.kind, viewer.label));
      viewer.ending.appendChild(document.createTextNode(' ' + viewer.told));
    } else {
      at.removeAttribute('data-ending');
    }
    showLog(viewer, item);
  }

  function stop() {
    if (timer !== null) clearInterval(timer);
    timer = null;
    if (current) current.play.textContent = 'Play';
  }
  function play(viewer) {
    if (timer !== null) { stop(); return; }
    if (viewer.k === viewer.steps.length - 1) show(viewer, 0);
    viewer.play.textContent = 'Pause';
    timer = setInterval(function () {
      if (viewer.k >= viewer.steps.length - 1) { stop(); return; }
      show(viewer, viewer.k + 1);
    }, 700);
  }
  function go(viewer, where) {
    var to = {first: 0, back: viewer.k - 1, next: viewer.k + 1, last: viewer.steps.length - 1}[where];
    show(viewer, to);
  }

  function viewerOf(game) {
    var id = game.id;
    if (viewers[id]) return viewers[id];
    var element = html('div', 'viewer');
    var viewer = {element: element, game: game, k: 0, steps: game.querySelectorAll('ul.moves > li.step'),
                  kind: game.getAttribute('data-ending'), label: game.querySelector('p.told > b').textContent,
                  told: game.querySelector('p.told > span').textContent,
                  lines: logLines(game)};
    viewer.picture = svg('svg', {viewBox: '0 0 ' + W + ' ' + H, role: 'img'});
    viewer.position = html('div', 'position');
    viewer.caption = html('p', 'caption');
    viewer.ending = html('p', 'ending-now');
    var controls = html('div', 'controls');
    [['first', '\u00ab First'], ['back', '\u25c0 Back'], ['play', 'Play'], ['next', 'Next \u25b6'], ['last', 'Last \u00bb']]
      .forEach(function (button) {
        var b = html('button', '', button[1]);
        b.type = 'button';
        b.setAttribute('data-go', button[0]);
        b.addEventListener('click', function () {
          current = viewer;
          if (button[0] === 'play') { play(viewer); return; }
          stop();
          go(viewer, button[0]);
        });
        if (button[0] === 'play') viewer.play = b;
        controls.appendChild(b);
      });
    var legend = html('div', 'legend');
    [['player', 'player'], ['opponent', 'opponent'], ['gone', 'cut away']].forEach(function (entry) {
      var swatch = html('span');
      swatch.style.background = COLOURS[entry[0]];
      legend.appendChild(swatch);
      legend.appendChild(document.createTextNode(entry[1]));
    });
    viewer.around = html('pre', 'around');
    [viewer.picture, legend, viewer.position, viewer.caption, viewer.ending, controls, viewer.around].forEach(function (part) {
      element.appendChild(part);
    });
    game.querySelector('dl.facts').after(element);
    viewers[id] = viewer;
    show(viewer, 0);
    return viewer;
  }

  function open(game, step) {
    game.open = true;
    stop();
    current = viewerOf(game);
    if (step !== undefined) show(current, step === 'last' ? current.steps.length - 1 : Number(step) || 0);
  }

  // #game-N opens a test's game; #test=NAME&step=K opens it at step K (or last).
  function follow() {
    var hash = location.hash.slice(1), games = document.querySelectorAll('details.game');
    if (/^game-\d+$/.test(hash)) {
      var game = document.getElementById(hash);
      if (game) { open(game); game.scrollIntoView(); }
      return;
    }
    var fields = {};
    hash.split('&').forEach(function (pair) {
      var equals = pair.indexOf('=');
      if (equals > 0) {
        try { fields[pair.slice(0, equals)] = decodeURIComponent(pair.slice(equals + 1)); } catch (e) {}
      }
    });
    if (fields.test === undefined) return;
    for (var i = 0; i < games.length; i++)
      if (games[i].getAttribute('data-test') === fields.test) {
        open(games[i], fields.step === undefined ? 0 : fields.step);
        games[i].scrollIntoView();
        return;
      }
  }

  document.querySelectorAll('details.game').forEach(function (game) {
    game.addEventListener('toggle', function () {
      if (game.open) current = viewerOf(game);
    });
  });
  document.addEventListener('keydown', function (event) {
    if (!current || event.altKey || event.ctrlKey || event.metaKey || !current.game.open) return;
    var where = {ArrowLeft: 'back', ArrowRight: 'next', Home: 'first', End: 'last'}[event.key];
    if (!where) return;
    event.preventDefault();
    stop();
    go(current, where);
  });
  window.addEventListener('hashchange', follow);
  follow();
})();
