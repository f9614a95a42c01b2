-- The store catalog shipped in the bundle: the first catalog a reader sees before the store server answers.
-- Its items are the books shipped with the application, under their library ids: while the shelf has its copy the
-- item offers to read it, and once the reader has deleted it the item takes it again. Each links to the book's
-- file in the bundle by a relative file address ("file:" and the file's name), which the store resolves against
-- the bundle where it is installed; so every item can be taken without a server. No thumbnails: browsing the seed
-- fetches nothing.

CREATE TABLE categories (
    id TEXT PRIMARY KEY,
    name TEXT,
    sort_order INTEGER,
    thumb_url TEXT
);

CREATE TABLE merchandises (
    id TEXT PRIMARY KEY,
    name TEXT,
    description TEXT,
    link TEXT,
    type INTEGER,
    author TEXT,
    purchased INTEGER,
    price INTEGER,
    thumb_url TEXT
);

CREATE TABLE categories_merchandises (
    category_id TEXT,
    merchandise_id TEXT
);

-- Larger sort orders are listed first.
INSERT INTO categories (id, name, sort_order, thumb_url) VALUES
    ('sea-tales', 'Tales of the Sea', 20, ''),
    ('russian-prose', 'Русская проза', 10, '');

INSERT INTO merchandises (id, name, description, link, type, author, purchased, price, thumb_url) VALUES
    ('lumentra-sample-en', 'The Keeper of the Tide Clock',
     'A harbour town keeps time by the sea, until the clock''s keeper finds the tide running late.',
     'file:sample.epub', 0, 'Ada Marsh', 0, 0, ''),
    ('lumentra-sample-ru', 'Ночной паром',
     'Последний паром через реку уходит в полночь, и каждый пассажир везёт с собой чужую тайну.',
     'file:sample-ru.fb2', 0, 'Вера Ладожская', 0, 0, '');

INSERT INTO categories_merchandises (category_id, merchandise_id) VALUES
    ('sea-tales', 'lumentra-sample-en'),
    ('russian-prose', 'lumentra-sample-ru');
