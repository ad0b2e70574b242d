// Collections shaped like ones people keep: a shop API with folders, every body type and auth kind,
// path variables both ways, a request on another host, repeated names; and a large generated one.
let n = 0;
const id = () => `id-${++n}`;
const row = (key, value, extra = {}) => ({ id: id(), key, value, enabled: true, ...extra });
const req = (name, method, url, fields = {}) => ({ id: id(), name, method, url, params: [], headers: [], body: { type: 'none' }, ...fields });
const json = (v) => ({ type: 'raw', subType: 'json', content: JSON.stringify(v, null, 2) });

export function shopCollection() {
  return {
    id: id(),
    name: 'Shop API',
    description: 'Orders, customers and the catalogue.',
    workspaceId: 'ws',
    variables: [row('baseUrl', 'https://shop.example.com/v1'), row('token', 's3cret', { type: 'secret' })],
    requests: [
      req('Health', 'GET', 'https://shop.example.com/v1/health'),
      req('Status page', 'GET', 'https://status.example.org/api/summary.json'),
      req('', 'POST', 'https://shop.example.com/v1/users/:userId/avatar', {
        body: { type: 'binary', fileName: 'a.png' },
        pathParams: [row('userId', '42')],
      }),
    ],
    folders: [
      {
        id: id(),
        name: 'Catalogue',
        folders: [
          {
            id: id(),
            name: 'Products',
            folders: [],
            requests: [
              req('List products', 'GET', 'https://shop.example.com/v1/products?page=1&limit=20&q=', {
                params: [row('page', '1'), row('limit', '20'), row('q', ''), row('off', 'x', { enabled: false })],
                headers: [row('Accept', 'application/json'), row('X-Request-Id', 'abc'), row('User-Agent', 'me')],
                auth: { type: 'apikey', apikey: { key: 'X-Api-Key', value: 'k', addTo: 'header' } },
              }),
              req('Get product (v2)!', 'GET', 'https://shop.example.com/v1/products/{{productId}}', {
                auth: { type: 'apikey', apikey: { key: 'api_key', value: 'k', addTo: 'query' } },
              }),
              req('Create product', 'POST', 'https://shop.example.com/v1/products', {
                body: json({ name: 'Mug', price: 7.5, tags: ['kitchen'], stock: 3, discontinued: false, parent: null, dims: { w: 1, h: [2] } }),
                headers: [row('Content-Type', 'application/json')],
                auth: { type: 'bearer', bearer: { token: '{{token}}' } },
              }),
              req('Create product', 'PUT', 'https://shop.example.com/v1/products/:productId', {
                body: { type: 'raw', subType: 'json', content: '{ not json' },
                auth: { type: 'basic', basic: { username: 'u', password: 'p' } },
              }),
            ],
          },
        ],
        requests: [
          req('Search', 'POST', 'https://shop.example.com/v1/graphql', {
            body: { type: 'graphql', query: 'query Q($q: String) { search(q: $q) { id } }', variables: '{"q":"mug"}', operationName: 'Q' },
            auth: { type: 'oauth2', oauth2Config: { tokenUrl: 'https://auth.example.com/token' } },
          }),
        ],
      },
      {
        id: id(),
        name: 'Customers',
        folders: [],
        requests: [
          req('Sign up', 'POST', 'https://shop.example.com/v1/customers', {
            body: { type: 'x-www-form-urlencoded', pairs: [row('email', 'a@b.test'), row('name', 'Ann'), row('', 'dropped')] },
          }),
          req('Upload document', 'POST', 'https://shop.example.com/v1/customers/:id/documents', {
            body: { type: 'form-data', pairs: [row('file', 'scan.pdf'), row('kind', 'passport')] },
            headers: [row('Authorization', 'Bearer abc')],
          }),
          req('Notes', 'PATCH', 'https://shop.example.com/v1/customers/:id/notes', {
            body: { type: 'raw', subType: 'xml', content: '<note>hi</note>' },
            headers: [row('Authorization', 'Basic dTpw')],
          }),
          req('Remove', 'DELETE', 'https://shop.example.com/v1/customers/:id'),
          // A JSON Schema as the body: its "$ref" texts must not become references of the document.
          req('Register schema', 'PUT', 'https://shop.example.com/v1/customers/schema', {
            body: json({ $id: 'customer', properties: { address: { $ref: '#/definitions/address' }, tags: { $ref: 'tags.json' } } }),
          }),
          req('Probe', 'HEAD', 'https://shop.example.com/v1/customers'),
          req('Preflight', 'OPTIONS', 'https://shop.example.com/v1/customers', { body: { type: 'raw', subType: 'text', content: 'x' } }),
          req('Page', 'GET', 'https://shop.example.com/v1/customers/page', { body: { type: 'raw', subType: 'html', content: '<p>' } }),
        ],
      },
    ],
  };
}

/** Requests that start with a variable, have no host, or only a path. */
export function variableCollection() {
  return {
    id: id(),
    name: '',
    workspaceId: 'ws',
    requests: [
      req('User', 'GET', '{{baseUrl}}/users/{{id}}'),
      req('Me', 'GET', '/me'),
      req('Root', 'GET', '{{baseUrl}}'),
      req('', 'GET', 'localhost:8080/items/:itemId/parts/:partId'),
    ],
    folders: [],
  };
}

/** `count` requests across folders of 100, with query rows, headers and JSON bodies. */
export function largeCollection(count = 5000) {
  const folders = [];
  for (let f = 0; f * 100 < count; f++) {
    const requests = [];
    for (let i = f * 100; i < Math.min(count, (f + 1) * 100); i++)
      requests.push(
        req(`Request ${i}`, i % 3 ? 'GET' : 'POST', `https://api.example.com/v2/resource${i}/:id/items?limit=${i}`, {
          params: [row('limit', String(i)), row('sort', 'asc')],
          headers: [row('X-Trace', `t${i}`), row('Accept', 'application/json')],
          body: i % 3 ? { type: 'none' } : json({ index: i, name: `item ${i}`, tags: ['a', 'b'], nested: { on: true, at: null } }),
          auth: i % 5 ? undefined : { type: 'bearer', bearer: { token: 't' } },
          description: `Resource ${i}`,
        }),
      );
    folders.push({ id: id(), name: `Group ${f}`, folders: [], requests });
  }
  return { id: id(), name: 'Large', workspaceId: 'ws', requests: [], folders };
}
