// The jar's pure functions live in the model, so the cookieJar slice's reducers can use them.
export * from '../../model/cookieJar';
