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
