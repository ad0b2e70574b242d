import { describe, expect, it, vi } from 'vitest';
import { buildSchema } from 'graphql';
import { isSubscriptionQuery, looksLikeSubscription } from './subscriptionDetection';
import { defaultSubSelection, emptySelection, generateQuery, rootType } from './explorerQuery';
import { handshakeHeaders, SubscriptionSession, webSocketUrl, type SubscriptionBridge } from './subscriptionSession';

describe('subscription detection', () => {
  it.each([
    ['query { subscriptionId }', undefined, false],
    ['{ a }', undefined, false],
    ['subscription OnX { x }', undefined, true],
    ['  subscription { x }', undefined, true],
    ['query A { a }\nsubscription B { b }', undefined, false],
    ['query A { a }\nsubscription B { b }', 'B', true],
    ['query A { a }\nsubscription B { b }', 'A', false],
    ['subscription B { b }', 'Missing', false],
    // Text that does not parse falls back to the textual rule.
    ['SUBSCRIPTION {', undefined, true],
    ['query { subscription(', undefined, true],
    ['query { subscriptions', undefined, true],
    ['query { a', undefined, false],
    ['', undefined, false],
  ])('%j (operation %s) → %s', (q, op, expected) => {
    expect(isSubscriptionQuery(q, op)).toBe(expected);
  });

  it('textual rule: a whole word at line start, or followed by a word, bracket or space', () => {
    expect(looksLikeSubscription('x\nSubscription')).toBe(true);
    expect(looksLikeSubscription('subscription')).toBe(true);
    expect(looksLikeSubscription('mysubscription!')).toBe(false);
  });
});

const schema = buildSchema(`
  type Query { users(first: Int, after: String!): [User!]!, hello: String, node(id: ID!): Node }
  type Mutation { rename(id: ID!, name: String): User }
  type Subscription { tick: Int, userAdded: User }
  interface Node { id: ID! }
  enum Role { ADMIN USER }
  type User implements Node { id: ID!, name: String, role: Role, friends: [User] }
`);

describe('explorer query text', () => {
  it('a list of objects brings its scalar and enum sub-fields', () => {
    const users = rootType(schema, 'query')!.getFields().users;
    expect(defaultSubSelection(users)).toEqual(['id', 'name', 'role']);
  });

  it('writes operations in order with variables, indents 2/6/4 and empty lines between', () => {
    const s = emptySelection();
    s.subscription.tick = { args: [], sub: [] };
    s.mutation.rename = { args: ['id', 'name'], sub: ['id'] };
    s.query.users = { args: ['first', 'after'], sub: ['id', 'name', 'role'] };
    s.query.hello = { args: [], sub: [] };
    expect(generateQuery(schema, s)).toBe(
      'query($users_first: Int, $users_after: String!) {\n' +
        '  users(first: $users_first, after: $users_after) {\n' +
        '      id\n      name\n      role\n    }\n' +
        '  hello\n' +
        '}\n\n' +
        'mutation($rename_id: ID!, $rename_name: String) {\n' +
        '  rename(id: $rename_id, name: $rename_name) {\n      id\n    }\n' +
        '}\n\n' +
        'subscription {\n  tick\n}',
    );
  });

  it('nothing selected gives an empty text', () => {
    expect(generateQuery(schema, emptySelection())).toBe('');
  });
});

function fakeBridge() {
  let handler: ((p: unknown) => void) | null = null;
  const calls: unknown[] = [];
  const bridge: SubscriptionBridge & { emit(p: unknown): void; calls: unknown[]; listening(): boolean } = {
    calls,
    graphqlSubscribe: vi.fn(async (a: unknown) => (calls.push(a), { ok: true })),
    graphqlUnsubscribe: vi.fn(async () => ({ ok: true })),
    onGraphQLSubscriptionMessage: (h) => {
      handler = h;
      return () => {
        handler = null;
      };
    },
    emit: (p) => handler?.(p),
    listening: () => handler !== null,
  };
  return bridge;
}

describe('subscription session', () => {
  const input = { requestId: 'tab1', url: 'https://h/graphql', query: 'subscription Op { tick }', variables: '{"a":1}', operationName: 'Op', headers: { Authorization: 'Bearer t', Host: 'x', 'Sec-WebSocket-Key': 'k', 'Content-Length': '3' } };

  it('subscribes with wss, variables, operation name and the headers the handshake allows', async () => {
    const b = fakeBridge();
    const s = new SubscriptionSession(b, (f) => f());
    await s.start(input);
    expect(b.calls[0]).toEqual({ requestId: 'tab1', url: 'wss://h/graphql', query: input.query, variables: { a: 1 }, operationName: 'Op', headers: { Authorization: 'Bearer t' } });
    expect(s.state).toBe('connecting');
  });

  it('maps next, error and complete, ignores other tabs, keeps counts', async () => {
    const b = fakeBridge();
    const s = new SubscriptionSession(b, (f) => f());
    await s.start(input);
    b.emit({ requestId: 'other', type: 'next', payload: 1 });
    b.emit({ requestId: 'tab1', type: 'next', payload: { data: { tick: 1 } } });
    expect(s.state).toBe('connected');
    b.emit({ requestId: 'tab1', type: 'error', payload: [{ message: 'bad' }] });
    expect(s.state).toBe('error');
    b.emit({ requestId: 'tab1', type: 'complete', payload: null });
    expect(s.state).toBe('disconnected');
    expect(s.messages.map((m) => [m.id, m.type])).toEqual([[1, 'data'], [2, 'error'], [3, 'complete']]);
    expect(s.dataCount).toBe(1);
  });

  it('variables that do not parse: error, nothing sent', async () => {
    const b = fakeBridge();
    const s = new SubscriptionSession(b, (f) => f());
    await s.start({ ...input, variables: '{oops' });
    expect(s.state).toBe('error');
    expect(s.messages[0].payload).toEqual({ message: 'Invalid JSON in variables' });
    expect(b.calls).toHaveLength(0);
    expect(b.listening()).toBe(false);
  });

  it.each([
    ['a refusal', async () => ({ ok: false, error: 'nope' }), 'nope'],
    ['an answer without ok', async () => ({}), 'Failed to connect'],
    ['a rejection', async () => Promise.reject(new Error('URL error: bad')), 'URL error: bad'],
  ])('%s puts the panel into error and removes the listener', async (_n, answer, text) => {
    const b = fakeBridge();
    b.graphqlSubscribe = answer as never;
    const s = new SubscriptionSession(b, (f) => f());
    await s.start(input);
    expect(s.state).toBe('error');
    expect(s.messages).toEqual([expect.objectContaining({ type: 'error', payload: { message: text } })]);
    expect(b.listening()).toBe(false);
  });

  it('Stop unsubscribes, removes the listener and disconnects; a new start clears the old messages', async () => {
    const b = fakeBridge();
    const s = new SubscriptionSession(b, (f) => f());
    await s.start(input);
    b.emit({ requestId: 'tab1', type: 'next', payload: 1 });
    s.stop();
    await Promise.resolve();
    expect(b.graphqlUnsubscribe).toHaveBeenCalledWith('tab1');
    expect(s.state).toBe('disconnected');
    b.emit({ requestId: 'tab1', type: 'next', payload: 2 });
    expect(s.messages).toHaveLength(1);
    await s.start(input);
    expect(s.messages).toHaveLength(0);
    expect(s.dataCount).toBe(0);
  });

  it('a Stop while the subscribe call is on its way unsubscribes only after it', async () => {
    const b = fakeBridge();
    const order: string[] = [];
    let answer: (v: unknown) => void = () => undefined;
    b.graphqlSubscribe = () => new Promise((r) => (answer = (v) => (order.push('subscribed'), r(v))));
    b.graphqlUnsubscribe = vi.fn(async () => (order.push('unsubscribed'), { ok: true }));
    const s = new SubscriptionSession(b, (f) => f());
    const started = s.start(input);
    await new Promise((r) => setTimeout(r, 0));
    s.stop();
    await new Promise((r) => setTimeout(r, 0));
    expect(order).toEqual([]);
    answer({ ok: true });
    await started;
    await new Promise((r) => setTimeout(r, 0));
    expect(order).toEqual(['subscribed', 'unsubscribed']);
    expect(s.state).toBe('disconnected');
  });

  it('batches repaints', async () => {
    const b = fakeBridge();
    const queued: (() => void)[] = [];
    const s = new SubscriptionSession(b, (f) => queued.push(f));
    const seen = vi.fn();
    s.subscribe(seen);
    await s.start(input);
    for (let i = 0; i < 100; i++) b.emit({ requestId: 'tab1', type: 'next', payload: i });
    expect(queued.length).toBe(1);
    queued.shift()!();
    expect(seen).toHaveBeenCalledTimes(1);
  });

  it('URL and header helpers', () => {
    expect(webSocketUrl('http://a/b')).toBe('ws://a/b');
    expect(webSocketUrl('https://a/b')).toBe('wss://a/b');
    expect(handshakeHeaders({ Upgrade: 'x', connection: 'y', 'sec-websocket-protocol': 'z', 'X-Ok': '1' })).toEqual({ 'X-Ok': '1' });
  });
});
