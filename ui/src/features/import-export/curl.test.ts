import { describe, expect, test } from 'vitest';
import { isCurlCommand, normaliseCommand, parseCurlCommand } from './curl';

const b64 = (s: string) => btoa(String.fromCharCode(...new TextEncoder().encode(s)));
const kv = (rows: { key: string; value: string }[]) => rows.map((r) => [r.key, r.value]);

describe('isCurlCommand', () => {
  test.each([
    ['curl https://a.test', true],
    ['  CURL -X POST x', true],
    ['curl', true],
    ['curlx https://a.test', false],
    ['wget https://a.test', false],
    ['', false],
  ])('%j → %s', (text, want) => expect(isCurlCommand(text)).toBe(want));
});

describe('normalising', () => {
  test('line continuations and white space runs; quoted text unchanged', () => {
    expect(normaliseCommand("curl \\\n  -H 'A:   b' \\\r\n\t\"x\\\"  y\"   z ")).toBe(`curl -H 'A:   b' "x\\"  y" z`);
  });
  test('a command over several lines parses like the same command on one line', () => {
    const multi = "curl -X POST \\\n  'https://api.test/v1/items' \\\n  -H 'Content-Type: application/json' \\\n  -d '{\"a\": 1}'";
    const one = `curl -X POST 'https://api.test/v1/items' -H 'Content-Type: application/json' -d '{"a": 1}'`;
    const strip = (p: ReturnType<typeof parseCurlCommand>) => ({
      ...p,
      headers: kv(p.headers),
      params: kv(p.params),
    });
    expect(strip(parseCurlCommand(multi))).toEqual(strip(parseCurlCommand(one)));
  });
});

describe('URL and query', () => {
  test('GET with the address without its query, a query row and one header', () => {
    const p = parseCurlCommand("curl https://api.test/users?page=2 -H 'Accept: application/json'");
    expect(p.method).toBe('GET');
    expect(p.url).toBe('https://api.test/users');
    expect(kv(p.params)).toEqual([['page', '2']]);
    expect(kv(p.headers)).toEqual([['Accept', 'application/json']]);
    expect(p.body).toEqual({ type: 'none' });
    expect(p.auth).toBeUndefined();
  });
  test.each([
    ['no scheme', 'curl api.test/x', ''],
    ['variables are taken whole', "curl '{{base}}/x?a=1'", ''],
    ['--url wins over a referer', "curl -e 'https://ref.test/' --url 'https://api.test/a'", 'https://api.test/a'],
    ['the first plain argument wins over a referer header', "curl -H 'Referer: https://ref.test/' https://api.test/b", 'https://api.test/b'],
    ['a proxy value is no URL', 'curl -x http://proxy.test:8080 https://api.test/c', 'https://api.test/c'],
  ])('%s', (_name, cmd, url) => {
    const p = parseCurlCommand(cmd);
    expect(p.url).toBe(url);
  });
  test('an address with variables keeps its query and gives no rows', () => {
    const p = parseCurlCommand("curl 'https://{{host}}/x?a={{v}}'");
    expect(p.url).toBe('https://{{host}}/x?a={{v}}');
    expect(p.params).toEqual([]);
  });
  test('query text is kept as written, so it is sent once-encoded', () => {
    const p = parseCurlCommand("curl 'https://api.test/s?q=a%20b&flag&x=1=2'");
    expect(kv(p.params)).toEqual([['q', 'a%20b'], ['flag', ''], ['x', '1=2']]);
  });
  test('row ids: headers get UUIDs, query rows 21 characters of the URL-safe alphabet', () => {
    const p = parseCurlCommand("curl 'https://api.test/?a=1' -H 'X: y'");
    expect(p.headers[0].id).toMatch(/^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
    expect(p.params[0].id).toMatch(/^[0-9A-Za-z_-]{21}$/);
    expect(p.params[0].enabled).toBe(true);
  });
});

describe('headers', () => {
  test('an escaped quote outside quotes is a plain character', () => {
    // The tab must still part the words, as any white space outside quotes does.
    const p = parseCurlCommand(String.raw`curl https://a.test -H X-A:It\'s` + "\t" + String.raw`-H 'X-B: 2' -H X-C:\$\'x`);
    expect(kv(p.headers)).toEqual([
      ['X-A', "It's"],
      ['X-B', '2'],
      ['X-C', "$'x"],
    ]);
  });
  test('split at the first colon, trimmed; no colon or no name are dropped; quoting forms', () => {
    const p = parseCurlCommand(`curl https://a.test -H 'X-A:  1:2 ' --header "X-B: \\"q\\"" -H X-C:3 -H 'nocolon' -H ': empty'`);
    expect(kv(p.headers)).toEqual([
      ['X-A', '1:2'],
      ['X-B', '"q"'],
      ['X-C', '3'],
    ]);
  });
});

describe('body', () => {
  test.each([
    ['--json', `curl https://a.test --json '{"a":1}'`, { type: 'raw', subType: 'json', content: '{"a":1}' }],
    ['one -d without a type is raw text', "curl https://a.test -d 'a=1'", { type: 'raw', subType: 'text', content: 'a=1' }],
    ['JSON data without a type', `curl https://a.test -d '{"a":[1,2]}'`, { type: 'raw', subType: 'json', content: '{"a":[1,2]}' }],
    ['JSON data with a JSON type', `curl https://a.test -H 'Content-Type: application/json; charset=utf-8' -d '[1]'`, { type: 'raw', subType: 'json', content: '[1]' }],
    ['xml', `curl https://a.test -H 'content-type: text/xml' -d '<a/>'`, { type: 'raw', subType: 'xml', content: '<a/>' }],
    ['html', `curl https://a.test -H 'Content-Type: text/html' -d '<p>'`, { type: 'raw', subType: 'html', content: '<p>' }],
    ['other type with JSON text stays text', `curl https://a.test -H 'Content-Type: text/plain' -d '{}'`, { type: 'raw', subType: 'text', content: '{}' }],
    ['empty data parts are dropped', "curl https://a.test -d '' -d 'x'", { type: 'raw', subType: 'text', content: 'x' }],
  ])('%s', (_name, cmd, body) => {
    expect(parseCurlCommand(cmd).body).toEqual(body);
  });
  test('two -d key=value parts become form pairs, decoded and trimmed', () => {
    const p = parseCurlCommand("curl https://a.test -d 'a=1' -d 'b=%20two%2B'");
    expect(p.method).toBe('POST');
    expect(p.body.type).toBe('x-www-form-urlencoded');
    if (p.body.type === 'x-www-form-urlencoded') expect(kv(p.body.pairs)).toEqual([['a', '1'], ['b', 'two+']]);
  });
  test('the form type decides even for one part; --data-urlencode comes after the data options', () => {
    const p = parseCurlCommand(
      "curl https://a.test --data-urlencode 'z=9' -H 'Content-Type: application/x-www-form-urlencoded' --data-raw 'a=1'",
    );
    if (p.body.type !== 'x-www-form-urlencoded') throw new Error(p.body.type);
    expect(kv(p.body.pairs)).toEqual([['a', '1'], ['z', '9']]);
  });
  test('keys with braces are no pairs; values may hold them', () => {
    const p = parseCurlCommand(`curl https://a.test -d '{"a"=1}' -d 'b=2'`);
    expect(p.body).toEqual({ type: 'raw', subType: 'text', content: '{"a"=1}&b=2' });
    const q = parseCurlCommand(`curl https://a.test -d 'a={"x":1}' -d 'b=2'`);
    if (q.body.type !== 'x-www-form-urlencoded') throw new Error(q.body.type);
    expect(kv(q.body.pairs)).toEqual([['a', '{"x":1}'], ['b', '2']]);
  });
  test('-F form-data pairs; --json wins over everything', () => {
    const f = parseCurlCommand("curl https://a.test -F 'file=@a.png' -F 'flag' -d 'ignored=1'");
    if (f.body.type !== 'form-data') throw new Error(f.body.type);
    expect(kv(f.body.pairs)).toEqual([['file', '@a.png'], ['flag', '']]);
    expect(parseCurlCommand(`curl https://a.test -F a=b --json '{}'`).body).toEqual({ type: 'raw', subType: 'json', content: '{}' });
  });
  test('undecodable form data is the one error', () => {
    expect(() => parseCurlCommand("curl https://a.test -d 'a=%zz' -d 'b=1'")).toThrow('URI malformed');
  });
});

describe('method', () => {
  test.each([
    ['-X PATCH with a body keeps PATCH', "curl -X PATCH https://a.test -d 'x'", 'PATCH'],
    ['a body without -X is POST', "curl https://a.test -d 'x'", 'POST'],
    ['no body is GET', 'curl https://a.test', 'GET'],
    ['lower case is normalised', 'curl --request delete https://a.test', 'DELETE'],
    ['an unknown method is GET', 'curl -X PURGE https://a.test', 'GET'],
    ['-XPOST attached', 'curl -XPOST https://a.test', 'POST'],
    ['-I is HEAD', 'curl -I https://a.test', 'HEAD'],
    ['-sI cluster is HEAD', 'curl -sI https://a.test', 'HEAD'],
    ['--get with data is GET', "curl --get https://a.test -d 'q=1'", 'GET'],
    ['-x is a proxy, not the method', "curl -x http://p.test:1 https://a.test -d 'x'", 'POST'],
    ['-f is not -F', 'curl -f https://a.test', 'GET'],
  ])('%s', (_name, cmd, method) => expect(parseCurlCommand(cmd).method).toBe(method));
  test('-G does not move data into the query', () => {
    const p = parseCurlCommand("curl -G https://a.test/x -d 'q=1'");
    expect(p.params).toEqual([]);
    expect(p.body).toEqual({ type: 'raw', subType: 'text', content: 'q=1' });
  });
});

describe('auth', () => {
  test('-u gives basic and one Authorization header in front', () => {
    const p = parseCurlCommand("curl -u user:pw https://a.test -H 'Accept: */*'");
    expect(p.auth).toEqual({ type: 'basic', basic: { username: 'user', password: 'pw' } });
    expect(kv(p.headers)).toEqual([
      ['Authorization', `Basic ${b64('user:pw')}`],
      ['Accept', '*/*'],
    ]);
  });
  test('non-Latin-1 credentials are base64 of their UTF-8', () => {
    const p = parseCurlCommand("curl --user 'jürgen:пароль:x' https://a.test");
    expect(p.auth).toEqual({ type: 'basic', basic: { username: 'jürgen', password: 'пароль:x' } });
    expect(p.headers[0].value).toBe(`Basic ${b64('jürgen:пароль:x')}`);
  });
  test('-U is not -u', () => {
    const p = parseCurlCommand('curl -U proxyuser:pw https://a.test');
    expect(p.auth).toBeUndefined();
    expect(p.headers).toEqual([]);
  });
  test('an existing Authorization header takes the value, further ones go', () => {
    const p = parseCurlCommand(
      "curl --oauth2-bearer tok https://a.test -H 'X: 1' -H 'authorization: Digest abc' -H 'Authorization: Basic eA=='",
    );
    expect(p.auth).toEqual({ type: 'bearer', bearer: { token: 'tok' } });
    expect(kv(p.headers)).toEqual([
      ['X', '1'],
      ['authorization', 'Bearer tok'],
    ]);
  });
  test.each([
    ['Bearer', 'Bearer abc.def', { type: 'bearer', bearer: { token: 'abc.def' } }, 'Bearer abc.def'],
    ['Basic', `Basic ${b64('a:b:c')}`, { type: 'basic', basic: { username: 'a', password: 'b:c' } }, `Basic ${b64('a:b:c')}`],
    ['Basic without base64', 'Basic not*base64', { type: 'basic', basic: { username: '', password: 'not*base64' } }, `Basic ${b64(':not*base64')}`],
    ['Token stays as written', 'Token xyz', undefined, 'Token xyz'],
    ['Digest stays as written', 'Digest username="a"', undefined, 'Digest username="a"'],
  ])('from the Authorization header: %s', (_name, value, auth, sent) => {
    const p = parseCurlCommand(`curl https://a.test -H 'Authorization: ${value}'`);
    expect(p.auth).toEqual(auth);
    expect(kv(p.headers)).toEqual([['Authorization', sent]]);
  });
});

describe("$'…' quoting", () => {
  // The text between $' and ', and what bash makes of it (checked against bash 5.2).
  test.each([
    ['an escaped single quote', "It\\'s", "It's"],
    ['line feed', 'a\\nb', 'a\nb'],
    ['CR LF', 'a\\r\\nb', 'a\r\nb'],
    ['the other letters', '\\a\\b\\e\\E\\f\\t\\v', '\x07\x08\x1b\x1b\x0c\t\x0b'],
    ['backslash, double quote, question mark', '\\\\ \\" \\?', '\\ " ?'],
    ['\\u with four digits', 'caf\\u00e9', 'café'],
    ['\\u takes at most four digits', '\\u00e9f', 'éf'],
    ['\\U', '\\U0001F600!', '😀!'],
    ['UTF-8 bytes as \\x', 'caf\\xc3\\xa9', 'café'],
    ['\\x takes one or two digits', '\\x41\\x4z\\x414', 'A\x04zA4'],
    ['octal, one to three digits', '\\101\\60\\0101', 'A0\x081'],
    ['UTF-8 bytes as octal', '\\303\\251t\\303\\251', 'été'],
    ['octal past a byte keeps the low eight bits', '\\501', 'A'],
    ['control characters', '\\cA\\cz\\c?\\c[', '\x01\x1a\x7f\x1b'],
    ['a byte that is no UTF-8 becomes U+FFFD', 'a\\xffb', 'a\uFFFDb'],
    ['a surrogate or a value past U+10FFFF becomes U+FFFD', '\\uD800\\U00110000', '\uFFFD\uFFFD'],
    ['a NUL is kept', 'a\\0b', 'a\0b'],
    ['no escape: the backslash stays', '\\z \\x \\u \\8 \\c', '\\z \\x \\u \\8 \\c'],
    ['spaces, tabs and a double quote stay as written', 'a  \t"b"  c', 'a  \t"b"  c'],
  ])('%s', (_name, quoted, text) => {
    const p = parseCurlCommand(`curl https://a.test -H 'Content-Type: text/plain' --data-raw $'${quoted}'`);
    expect(p.body).toEqual({ type: 'raw', subType: 'text', content: text });
  });

  test("a browser's JSON body with apostrophes arrives whole", () => {
    const p = parseCurlCommand(`curl 'https://a.test/m' -H 'content-type: application/json' --data-raw $'{"text":"It\\'s O\\'Brien\\'s turn"}'`);
    expect(p.method).toBe('POST');
    expect(p.body).toEqual({ type: 'raw', subType: 'json', content: `{"text":"It's O'Brien's turn"}` });
  });

  test("$'…' in a header, the URL, -u, -F and --json", () => {
    const p = parseCurlCommand(`curl $'https://a.test/p\\x61th?q=\\'1\\'' -H $'X-Note: caf\\u00e9 \\'ok\\'' -u $'us\\x65r:p\\'w' -F $'who=O\\'Brien'`);
    expect(p.url).toBe('https://a.test/path');
    expect(kv(p.params)).toEqual([['q', "'1'"]]);
    expect(kv(p.headers)).toEqual([
      ['Authorization', `Basic ${b64("user:p'w")}`],
      ['X-Note', "café 'ok'"],
    ]);
    expect(p.auth).toEqual({ type: 'basic', basic: { username: 'user', password: "p'w" } });
    if (p.body.type !== 'form-data') throw new Error(p.body.type);
    expect(kv(p.body.pairs)).toEqual([['who', "O'Brien"]]);
    expect(parseCurlCommand(`curl https://a.test --json $'{"a":"\\u00e9\\'"}'`).body).toEqual({ type: 'raw', subType: 'json', content: `{"a":"é'"}` });
  });

  test("normalising copies $'…' unchanged, with its spaces and escaped quotes", () => {
    expect(normaliseCommand("curl  -d $'a  \\'  b\\n'   x\n  -H\t$'\\''")).toBe("curl -d $'a  \\'  b\\n' x -H $'\\''");
  });

  test("a browser's copy over several lines, with $'…' among the continuations", () => {
    const cmd = [
      "curl 'https://a.test/api' \\",
      "  -H 'accept: */*' \\",
      "  -H 'content-type: application/json' \\",
      `  --data-raw $'{"note":"line one\\\\nline two","who":"Zoë O\\'Neil"}'`,
    ].join('\n');
    const p = parseCurlCommand(cmd);
    expect(kv(p.headers)).toEqual([['accept', '*/*'], ['content-type', 'application/json']]);
    expect(p.body).toEqual({ type: 'raw', subType: 'json', content: `{"note":"line one\\nline two","who":"Zoë O'Neil"}` });
  });
});

describe('--data-urlencode', () => {
  const form = (cmd: string) => {
    const p = parseCurlCommand(cmd);
    if (p.body.type !== 'x-www-form-urlencoded') throw new Error(JSON.stringify(p.body));
    return kv(p.body.pairs);
  };
  test.each([
    ['content', "--data-urlencode 'a b&c'", 'a+b%26c'],
    ['=content', "--data-urlencode '=a b&c'", 'a+b%26c'],
    ['name=content: the name as written', "--data-urlencode 'n m=x=y&z'", 'n m=x%3Dy%26z'],
    ['name@file: kept, the file is never read', "--data-urlencode 'n@notes.txt'", 'n@notes.txt'],
    ['@file', "--data-urlencode '@notes.txt'", '@notes.txt'],
    ["an '=' before the '@' makes it content", "--data-urlencode 'to=a@b.test'", 'to=a%40b.test'],
    ['only A-Z a-z 0-9 - . _ ~ stay, bytes in upper-case hex', `--data-urlencode "=Az09-._~!*'()+/%é"`, "Az09-._~%21%2A%27%28%29%2B%2F%25%C3%A9"],
  ])('%s', (_name, option, sent) => {
    expect(parseCurlCommand(`curl https://a.test ${option}`).body).toEqual({ type: 'raw', subType: 'text', content: sent });
  });

  test('beside -d, each form keeps its exact value, as a form reads it', () => {
    const given = "-d 'plain=a+b%2Bc' --data-urlencode 'a b&c' --data-urlencode '=x+y' --data-urlencode 'm+sg=Hi there & welcome!' --data-urlencode 'up@f1.txt'";
    expect(form(`curl https://a.test -H 'Content-Type: application/x-www-form-urlencoded' ${given}`)).toEqual([
      // Sent by curl as written: a server reads the "+" as a space.
      ['plain', 'a b+c'],
      ['a b&c', ''],
      ['x+y', ''],
      ['m sg', 'Hi there & welcome!'],
      ['up@f1.txt', ''],
    ]);
    // Without a type, pairs are recognised as from -d alone.
    expect(form("curl https://a.test -d 'a=1' --data-urlencode 'msg=x & y'")).toEqual([['a', '1'], ['msg', 'x & y']]);
  });

  test('the documentation example is one pair, its "&" inside the value', () => {
    const cmd = `curl -X POST https://api.test/Messages.json --data-urlencode "Body=Hi there & welcome!" -H 'Content-Type: application/x-www-form-urlencoded'`;
    expect(form(cmd)).toEqual([['Body', 'Hi there & welcome!']]);
    expect(parseCurlCommand(cmd.replace(/ -H .*$/, '')).body).toEqual({ type: 'raw', subType: 'text', content: 'Body=Hi+there+%26+welcome%21' });
  });

  test('a name with a bad percent sign is refused as other form data is', () => {
    expect(() => parseCurlCommand("curl https://a.test --data-urlencode '%zz=1' -d 'b=2'")).toThrow('URI malformed');
  });
});

describe('-b and --cookie', () => {
  const cookies = (cmd: string) => parseCurlCommand(cmd).headers.filter((h) => h.key.toLowerCase() === 'cookie').map((h) => h.value);
  test.each([
    ['cookie text becomes a Cookie header', "curl https://a.test -b 'a=1; b=2'", ['a=1; b=2']],
    ['several values join into one header with ";", as curl sends them', "curl https://a.test -b 'a=1' --cookie 'b=2; c=3' -b 'a=4'", ['a=1;b=2; c=3;a=4']],
    ['a value without "=" names a cookie file: left out', "curl https://a.test -b cookies.txt -b 'a=1'", ['a=1']],
    ['only a cookie file: no header', 'curl https://a.test -b cookies.txt', []],
    ["the command's own Cookie header is the only one sent", "curl https://a.test -b 'a=1' -H 'cookie: x=9'", ['x=9']],
    ['-bNAME=VALUE attached', "curl https://a.test -ba=1", ['a=1']],
  ])('%s', (_name, cmd, want) => expect(cookies(cmd)).toEqual(want));

  test('the header goes after the given ones and gets a row id of its own', () => {
    const p = parseCurlCommand("curl https://a.test -b 's=1' -H 'X: y'");
    expect(kv(p.headers)).toEqual([['X', 'y'], ['Cookie', 's=1']]);
    expect(p.headers[1].id).toMatch(/^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
    expect(p.headers[1].enabled).toBe(true);
  });
});
