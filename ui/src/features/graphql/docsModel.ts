// What the docs browser lists: the root page's groups and the texts of a type's kind.
import {
  GraphQLBoolean,
  GraphQLFloat,
  GraphQLID,
  GraphQLInt,
  GraphQLString,
  isEnumType,
  isInputObjectType,
  isInterfaceType,
  isObjectType,
  isScalarType,
  isUnionType,
  type GraphQLNamedType,
  type GraphQLSchema,
} from 'graphql';

/** The standard descriptions of the built-in scalars, as graphql-js carries them. */
export const BUILT_IN_SCALAR_DESCRIPTIONS: Record<string, string> = Object.fromEntries(
  [GraphQLString, GraphQLBoolean, GraphQLInt, GraphQLFloat, GraphQLID].map((t) => [t.name, t.description ?? '']),
);

export function kindLabel(t: GraphQLNamedType): string {
  if (isObjectType(t)) return 'Object';
  if (isInterfaceType(t)) return 'Interface';
  if (isUnionType(t)) return 'Union';
  if (isEnumType(t)) return 'Enum';
  if (isInputObjectType(t)) return 'Input Object';
  return 'Scalar';
}

export function typeDescription(t: GraphQLNamedType): string {
  if (t.description) return t.description;
  return isScalarType(t) ? (BUILT_IN_SCALAR_DESCRIPTIONS[t.name] ?? '') : '';
}

export interface DocsGroups {
  objects: GraphQLNamedType[];
  interfaces: GraphQLNamedType[];
  unions: GraphQLNamedType[];
  enums: GraphQLNamedType[];
  inputs: GraphQLNamedType[];
}

/** The named types besides the root operation types and the "__" ones, by kind, in name order. */
export function docsGroups(schema: GraphQLSchema): DocsGroups {
  const roots = new Set([schema.getQueryType(), schema.getMutationType(), schema.getSubscriptionType()].filter(Boolean));
  const g: DocsGroups = { objects: [], interfaces: [], unions: [], enums: [], inputs: [] };
  const types = Object.values(schema.getTypeMap())
    .filter((t) => !t.name.startsWith('__') && !roots.has(t as never))
    .sort((a, b) => (a.name < b.name ? -1 : a.name > b.name ? 1 : 0));
  for (const t of types) {
    if (isObjectType(t)) g.objects.push(t);
    else if (isInterfaceType(t)) g.interfaces.push(t);
    else if (isUnionType(t)) g.unions.push(t);
    else if (isEnumType(t)) g.enums.push(t);
    else if (isInputObjectType(t)) g.inputs.push(t);
  }
  return g;
}
