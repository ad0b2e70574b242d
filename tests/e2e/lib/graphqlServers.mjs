// Loopback GraphQL servers for the window suite and the benchmark: graphql-yoga over HTTP (records the
// bodies and headers it gets), a graphql-transport-ws server (records each handshake's headers and
// what it was asked to subscribe to), and a static file server (SDL, a big introspection answer,
// a page that is not JSON).
import { createServer } from 'node:http';
import { createRequire } from 'node:module';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const root = join(dirname(fileURLToPath(import.meta.url)), '..', '..', 'peers');
const peer = createRequire(join(root, 'package.json'));

export const TYPE_DEFS = `
  "A person"
  type User { id: ID!, name: String, role: Role, friends: [User!] }
  enum Role { ADMIN MEMBER }
  type Query {
    hello: String
    "Users, newest first"
    users(first: Int, after: String): [User!]!
    user(id: ID!): User
  }
  type Mutation { rename(id: ID!, name: String!): User }
  type Subscription {
    ticks(n: Int!): Int!
    forever: Int!
  }
`;

export const SDL_TEXT = 'type Query { fromFile: String, answer: Int }\n';

const listen = (server) => new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server.address().port)));
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

/**
 * `files`: path → { type, body } served by the static server. Every server records into `seen`:
 * http (each GraphQL request's params and headers), ws (handshake headers), subscribe (the
 * operations asked for), stopped (subscriptions the client ended).
 */
export async function startGraphQLServers({ files = {}, tickMs = 5 } = {}) {
  const { createYoga, createSchema } = peer('graphql-yoga');
  const { useServer } = peer('graphql-ws/use/ws');
  const { WebSocketServer } = peer('ws');
  const seen = { http: [], ws: [], subscribe: [], stopped: [] };

  const users = [
    { id: '1', name: 'Ada', role: 'ADMIN', friends: [] },
    { id: '2', name: 'Linus', role: 'MEMBER', friends: [] },
  ];
  const resolvers = {
    Query: { hello: () => 'world', users: (_, { first }) => users.slice(0, first ?? users.length), user: (_, { id }) => users.find((u) => u.id === id) },
    Mutation: { rename: (_, { id, name }) => ({ ...users.find((u) => u.id === id), name }) },
    Subscription: {
      ticks: {
        subscribe: async function* (_, { n }) {
          for (let i = 1; i <= n; i++) {
            if (tickMs) await sleep(tickMs);
            yield { ticks: i };
          }
        },
      },
      forever: {
        subscribe: async function* () {
          let i = 0;
          try {
            for (;;) {
              await sleep(50);
              yield { forever: ++i };
            }
          } finally {
            seen.stopped.push({ field: 'forever', at: i });
          }
        },
      },
    },
  };
  const schema = createSchema({ typeDefs: TYPE_DEFS, resolvers });
  const yoga = createYoga({
    schema,
    graphqlEndpoint: '/graphql',
    logging: false,
    plugins: [{ onParams: ({ params, request }) => void seen.http.push({ params, headers: Object.fromEntries(request.headers) }) }],
  });
  const http = createServer(yoga);
  const httpPort = await listen(http);

  const wsHttp = createServer((_req, res) => res.writeHead(426).end());
  const wss = new WebSocketServer({ server: wsHttp, path: '/graphql' });
  wss.on('connection', (_socket, req) => seen.ws.push({ url: req.url, headers: { ...req.headers } }));
  const wsServer = useServer(
    {
      schema,
      onSubscribe: (_ctx, _id, payload) => void seen.subscribe.push(payload),
    },
    wss,
  );
  const wsPort = await listen(wsHttp);

  const statics = createServer((req, res) => {
    const f = files[req.url];
    if (!f) return res.writeHead(404, { 'content-type': 'text/plain' }).end('Not Found');
    res.writeHead(f.status ?? 200, { 'content-type': f.type }).end(f.body);
  });
  const staticPort = await listen(statics);

  return {
    seen,
    httpPort,
    wsPort,
    staticPort,
    async close() {
      await wsServer.dispose?.();
      for (const c of wss.clients) c.terminate();
      await Promise.all([http, wsHttp, statics].map((s) => new Promise((r) => (s.closeAllConnections?.(), s.close(() => r())))));
    },
  };
}
