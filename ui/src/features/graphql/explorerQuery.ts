// The query text the explorer writes from the checked root fields, arguments and sub-fields.
import {
  getNamedType,
  isEnumType,
  isInterfaceType,
  isObjectType,
  isScalarType,
  type GraphQLField,
  type GraphQLObjectType,
  type GraphQLSchema,
} from 'graphql';

export type OperationKind = 'query' | 'mutation' | 'subscription';
export const OPERATION_KINDS: readonly OperationKind[] = ['query', 'mutation', 'subscription'];

export interface FieldSelection {
  args: string[];
  sub: string[];
}

/** Checked root fields per operation kind, by field name. */
export type ExplorerSelection = Record<OperationKind, Record<string, FieldSelection>>;

export const emptySelection = (): ExplorerSelection => ({ query: {}, mutation: {}, subscription: {} });

export function rootType(schema: GraphQLSchema, kind: OperationKind): GraphQLObjectType | null | undefined {
  return kind === 'query' ? schema.getQueryType() : kind === 'mutation' ? schema.getMutationType() : schema.getSubscriptionType();
}

/** The fields of a root field's return type, unwrapped from non-null and list, when it has fields. */
export function subFieldsOf(field: GraphQLField<unknown, unknown>): GraphQLField<unknown, unknown>[] {
  const t = getNamedType(field.type);
  return isObjectType(t) || isInterfaceType(t) ? Object.values(t.getFields()) : [];
}

export function isLeafField(field: GraphQLField<unknown, unknown>): boolean {
  const t = getNamedType(field.type);
  return isScalarType(t) || isEnumType(t);
}

/** Checking a root field brings its scalar and enum sub-fields along. */
export function defaultSubSelection(field: GraphQLField<unknown, unknown>): string[] {
  return subFieldsOf(field)
    .filter(isLeafField)
    .map((f) => f.name);
}

export function generateQuery(schema: GraphQLSchema, selection: ExplorerSelection): string {
  const blocks: string[] = [];
  for (const kind of OPERATION_KINDS) {
    const root = rootType(schema, kind);
    const chosen = selection[kind];
    if (!root || !chosen) continue;
    const fields = Object.values(root.getFields()).filter((f) => chosen[f.name]);
    if (fields.length === 0) continue;
    const vars: string[] = [];
    const lines: string[] = [];
    for (const field of fields) {
      const sel = chosen[field.name];
      const args = field.args.filter((a) => sel.args.includes(a.name));
      for (const a of args) vars.push(`$${field.name}_${a.name}: ${String(a.type)}`);
      let line = '  ' + field.name;
      if (args.length) line += '(' + args.map((a) => `${a.name}: $${field.name}_${a.name}`).join(', ') + ')';
      const subs = subFieldsOf(field).filter((f) => sel.sub.includes(f.name));
      if (subs.length) {
        line += ' {';
        lines.push(line, ...subs.map((s) => '      ' + s.name), '    }');
      } else lines.push(line);
    }
    blocks.push(`${kind}${vars.length ? '(' + vars.join(', ') + ')' : ''} {\n${lines.join('\n')}\n}`);
  }
  return blocks.join('\n\n');
}
