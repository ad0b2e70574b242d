// Public entry of the GraphQL screens: the request view, the query editor a GraphQL body uses in the
// request editor, the response pane that turns into the subscription panel, and the schema service.
export { GraphQLLayout, GraphQLResponsePane, GRAPHQL_TABS } from './GraphQLLayout';
export { QueryEditor } from './QueryEditor';
export { schemaService } from './schemaStore';
export { GraphQLSchemaService, SCHEMA_CACHE_MS, type SchemaCacheEntry, type SchemaSource } from './schemaService';
export { isSubscriptionQuery } from './subscriptionDetection';
