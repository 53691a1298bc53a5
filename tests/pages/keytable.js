// Key events and the code the shortcut table must give for each. Modifiers:
// C = Ctrl, S = Shift, A = Alt, M = Meta. '' = no code.
'use strict';
module.exports = [
  ['Tab', 'C', 'n'], ['Tab', 'CS', 'p'], ['PageDown', 'CS', 'mr'], ['PageUp', 'CS', 'ml'],
  ['PageDown', 'C', 'n'], ['PageUp', 'C', 'p'], ['F4', 'C', 'w'], ['F4', 'CS', 'w'],
  ['F5', 'C', 'R'], ['F5', 'CS', 'R'], ['+', 'CS', 'zi'], ['=', 'C', 'zi'], ['-', 'C', 'zo'], ['_', 'CS', 'zo'],
  ['0', 'C', 'z0'], ['N', 'CS', 'N'], ['T', 'CS', 'T'], ['B', 'CS', 'B'], ['A', 'CS', 'A'], ['R', 'CS', 'R'],
  ['W', 'CS', 'W'], ['O', 'CS', 'bm'], ['I', 'CS', 'dev'], ['J', 'CS', 'dev'], ['Delete', 'CS', 'h'],
  ['X', 'CS', ''], ['G', 'CS', ''], ['1', 'C', 'g1'], ['5', 'C', 'g5'], ['9', 'C', 'g9'], ['g', 'C', 'f'],
  ['u', 'C', 'src'], ['o', 'C', 'open'], ['q', 'C', 'W'], ['t', 'C', 't'], ['w', 'C', 'w'], ['l', 'C', 'l'], ['r', 'C', 'r'],
  ['f', 'C', 'f'], ['d', 'C', 'd'], ['h', 'C', 'h'], ['j', 'C', 'j'], ['T', 'C', 't'], ['x', 'C', ''],
  ['Delete', 'C', ''], ['ArrowLeft', 'A', 'back'], ['ArrowRight', 'A', 'fwd'], ['Home', 'A', 'home'],
  ['d', 'A', 'l'], ['D', 'AS', 'l'], ['f', 'A', 'menu'], ['e', 'A', 'menu'], ['x', 'A', ''],
  ['F5', '', 'r'], ['F5', 'S', 'r'], ['F11', '', 'fs'], ['F6', '', 'l'], ['F3', '', 'f'], ['F12', '', 'dev'],
  ['t', 'CA', ''], ['F5', 'CA', ''], ['d', 'CA', ''], ['Tab', 'CA', ''], ['t', 'CM', ''], ['F5', 'M', ''],
  ['ArrowLeft', 'AM', ''], ['a', '', ''], ['Tab', '', ''], ['ArrowLeft', '', ''], ['F7', '', ''],
];
