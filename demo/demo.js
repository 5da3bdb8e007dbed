// Asks the client's script object for its local answers and shows them. The
// page must also work in a plain browser and in a client without the script
// bridge: it then says so.
(function () {
  'use strict';
  var status = document.getElementById('bridge');
  var rows = document.querySelector('#answers tbody');

  function show(call, answer) {
    var row = document.createElement('tr');
    var name = document.createElement('td');
    var value = document.createElement('td');
    name.textContent = call;
    value.className = 'answer';
    value.textContent = answer;
    row.appendChild(name);
    row.appendChild(value);
    rows.appendChild(row);
  }

  function ask(call, args) {
    var fn = QnApp[call];
    if (typeof fn !== 'function') {
      show(call, '(not offered)');
      return;
    }
    try {
      var answer = fn.apply(QnApp, args || []);
      show(call, typeof answer === 'string' ? answer : JSON.stringify(answer));
    } catch (error) {
      show(call, 'error: ' + error);
    }
  }

  if (typeof QnApp === 'undefined') {
    status.textContent = 'script bridge not available';
    status.className = 'status missing';
    return;
  }
  status.textContent = 'script bridge available';
  status.className = 'status present';
  // The local answers: each is a result object (retval, errorcode, errormsg).
  ['GetVersion', 'GetOSVersion', 'GetClientSN', 'GetURLProtocolInfo'].forEach(function (call) {
    ask(call);
  });
  ask('HMAC', ['demo text']);
  // The page is ready: the client may show its window.
  ask('ShowMainPage');

  // The window's own buttons: the client's main window has no frame, so the
  // page draws them (top right of the header) and the client acts on them.
  [['window-minimize', 'Minimize'], ['window-maximize', 'MaxOrRestore'], ['window-close', 'Exit']].forEach(
    function (button) {
      document.getElementById(button[0]).addEventListener('click', function () {
        QnApp[button[1]]();
      });
    });

  // The services the bank's pages use, one button each; each answer shows
  // in the element "answer-<name>".
  function answer(name, text) {
    document.getElementById('answer-' + name).textContent = text;
  }
  function text(result) {
    return typeof result === 'string' ? result : JSON.stringify(result);
  }
  function on(id, handler) {
    document.getElementById(id).addEventListener('click', function () {
      try {
        handler();
      } catch (error) {
        answer(id.replace('try-', ''), 'error: ' + error);
      }
    });
  }

  // The print preview of this page, in the client's preview window.
  on('try-preview', function () {
    var result = QnApp.PrintPreView(location.href);
    answer('preview', 'preview asked for ' + location.href + (result === undefined ? '' : ': ' + text(result)));
  });

  // A protected password field: its keys never reach this page; it tells its
  // length and strength ("degree") as it fills, typed or clicked on the soft
  // keyboard.
  var field = typeof QniProtect === 'object' ?
    QniProtect.initinput('pwd', {'anti-replay-factor': 'demo', 'max-length': '20', 'accept-regexp': '.*'}) : null;
  if (field) {
    var input = document.getElementById('pwd');
    input.addEventListener('focus', function () { field.setFocus(); });
    input.addEventListener('blur', function () { field.killFocus(); });
    field.OnDegree(function (e) {
      answer('password', 'length ' + e.event.length + ', strength ' + e.event.degree);
    });
  }
  on('try-keyboard', function () {
    if (!field) {
      answer('password', '(QniProtect not offered)');
      return;
    }
    var keyboard = field.getSoftKeyboard('');
    if (keyboard.errorcode) {
      answer('password', text(keyboard));
      return;
    }
    var image = document.getElementById('keyboard-image');
    image.src = 'data:image/png;base64,' + keyboard.retval.lower;
    image.onclick = function (e) {
      var clicked = field.setInputPosition(keyboard.retval.kbdid, 'lower', e.offsetX, e.offsetY);
      if (clicked.errorcode) answer('password', text(clicked));
    };
    document.getElementById('keyboard').hidden = false;
    answer('password', 'soft keyboard ' + keyboard.retval.kbdid + ' shown: click its keys');
  });

  // The certificates of the USB key; without a key the client says so.
  on('try-certificates', function () {
    answer('certificates', 'asking the key...');
    VuzIdez.getCertList('rsa', {}, function (result) {
      var none = result.errorcode === '' && result.retval === '[]';
      answer('certificates', (none ? 'no USB key, no certificates: ' : '') + text(result));
    });
  });

  on('try-about', function () {
    var result = QnApp.About();
    answer('about', 'About window asked for' + (result === undefined ? '' : ': ' + text(result)));
  });
}());
