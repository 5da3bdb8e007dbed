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
}());
