import { describe, expect, it } from 'vitest';
import { buildSchema } from 'graphql';
import { explorerRows } from './Explorer';
import { BUILT_IN_SCALAR_DESCRIPTIONS, docsGroups, kindLabel, typeDescription } from './docsModel';
import { statusText } from './QueryEditor';

const schema = buildSchema(`
  type Query { userById(id: ID!): User, Users: [User], ping: String }
  type Mutation { addUser(name: String): User }
  interface Node { id: ID! }
  union Thing = User
  enum Role { A }
  input UserInput { name: String }
  "custom" scalar Date
  type User implements Node { id: ID!, name: String, when: Date }
`);

describe('explorer rows', () => {
  it('filters root fields by name without regard to case and hides sections with no match', () => {
    const rows = explorerRows(schema, 'USER', new Set(), new Set());
    expect(rows.map((r) => (r.kind === 'section' ? `#${r.op}` : r.kind === 'field' ? r.field.name : r.kind))).toEqual([
      '#query',
      'userById',
      'Users',
      '#mutation',
      'addUser',
    ]);
    expect(explorerRows(schema, 'ping', new Set(), new Set()).filter((r) => r.kind === 'section')).toHaveLength(1);
  });

  it('an expanded field lists its arguments, then its return type fields; a collapsed section lists nothing', () => {
    const rows = explorerRows(schema, '', new Set(['mutation']), new Set(['query.userById']));
    const kinds = rows.map((r) => r.kind + ':' + (r.kind === 'arg' ? r.arg.name : r.kind === 'sub' ? r.sub.name : r.kind === 'field' ? r.field.name : r.op));
    expect(kinds).toEqual(['section:query', 'field:userById', 'arg:id', 'sub:id', 'sub:name', 'sub:when', 'field:Users', 'field:ping', 'section:mutation']);
  });
});

describe('docs model', () => {
  it('groups named types by kind without root types and "__" types', () => {
    const g = docsGroups(schema);
    expect(g.objects.map((t) => t.name)).toEqual(['User']);
    expect(g.interfaces.map((t) => t.name)).toEqual(['Node']);
    expect(g.unions.map((t) => t.name)).toEqual(['Thing']);
    expect(g.enums.map((t) => t.name)).toEqual(['Role']);
    expect(g.inputs.map((t) => t.name)).toEqual(['UserInput']);
  });

  it('kind labels and the standard descriptions of built-in scalars', () => {
    expect(['User', 'Node', 'Thing', 'Role', 'UserInput', 'Date'].map((n) => kindLabel(schema.getType(n)!))).toEqual([
      'Object',
      'Interface',
      'Union',
      'Enum',
      'Input Object',
      'Scalar',
    ]);
    expect(Object.keys(BUILT_IN_SCALAR_DESCRIPTIONS)).toEqual(['String', 'Boolean', 'Int', 'Float', 'ID']);
    expect(typeDescription(schema.getType('Boolean')!)).toBe('The `Boolean` scalar type represents `true` or `false`.');
    expect(typeDescription(schema.getType('Date')!)).toBe('custom');
  });
});

describe('query editor status line', () => {
  it.each([
    [false, false, null, 'No schema — autocomplete unavailable'],
    [false, true, null, 'Fetching schema…'],
    [true, false, null, 'Schema loaded — autocomplete active'],
    [true, false, 'boom', 'boom'],
    [false, false, '', 'Schema fetch failed'],
  ])('schema %s, loading %s, error %s', (has, loading, error, text) => {
    expect(statusText(has, loading, error)).toBe(text);
  });
});
